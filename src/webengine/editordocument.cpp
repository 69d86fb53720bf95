// SPDX-License-Identifier: GPL-3.0-or-later
#include "webengine/editordocument.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

using namespace Qt::StringLiterals;

namespace {

const QString EditorScriptName = u"zivode-editor"_s;

// Runs in the main frame once it is parsed, in the pane's own world.
//
// A paste of HTML is rebuilt from what an article may hold: the structure of text, lists, tables,
// links and pictures, without any style, script, frame, event attribute or address that would run
// (javascript:) or be fetched from elsewhere (a remote picture is most often a tracking pixel, and
// the editor fetches nothing). The copy is parsed in a document of its own, where nothing loads or
// runs.
//
// Pictures fit the page: a rule in the document's head, stored with the article, so that it reads
// the same in the article page. It comes with a picture pasted, dropped or inserted, so that an
// article that only had pictures of its own keeps the look it had.
//
// The engine joins all typing into one undo step until the caret is moved; a pause in typing ends
// the step here, as a moved caret would. The document's timers do not run, so the pause is
// measured when typing resumes.
const QString EditorDocumentScript = uR"JS((function () {
  if (window.zivodeEditor) return;
  const editor = window.zivodeEditor = { bursts: 0 };
  const pause = 700;
  // When the last typing was, while the burst it belongs to is still open.
  let typedAt = 0;
  editor.pauseOver = function () {
    return typedAt !== 0 && performance.now() - typedAt > pause;
  };
  // A command of the editor's own (formatting, a link) keeps the style it set for the next
  // letters: the burst is not ended by a selection of the script's.
  editor.commandRan = function () {
    typedAt = 0;
  };
  editor.fitPictures = function () {
    if (!document.body || !document.body.querySelector('img') || !document.head
        || document.getElementById('fit-pictures'))
      return;
    const rule = document.createElement('style');
    rule.id = 'fit-pictures';
    rule.textContent = 'img { max-width: 100%; height: auto; }';
    document.head.append(rule);
  };
  function typing(e) {
    return e.inputType === 'insertText' || e.inputType === 'insertCompositionText'
        || e.inputType.startsWith('delete');
  }
  // Typing after a pause starts a step of its own: the caret set where it is ends the open one.
  document.addEventListener('beforeinput', function (e) {
    if (!typing(e) || !editor.pauseOver()) return;
    const s = document.getSelection();
    if (s && s.rangeCount && s.isCollapsed) {
      s.collapse(s.focusNode, s.focusOffset);
      editor.bursts++;
    }
  }, true);
  document.addEventListener('input', function (e) {
    if (e.inputType === 'insertFromPaste' || e.inputType === 'insertFromDrop')
      editor.fitPictures();
    typedAt = typing(e) ? performance.now() : 0;
  }, true);

  const kept = new Set(['P', 'BR', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'UL', 'OL', 'LI', 'DL', 'DT',
      'DD', 'BLOCKQUOTE', 'PRE', 'CODE', 'STRONG', 'B', 'EM', 'I', 'U', 'S', 'SUB', 'SUP', 'MARK',
      'SMALL', 'A', 'IMG', 'TABLE', 'CAPTION', 'THEAD', 'TBODY', 'TFOOT', 'TR', 'TH', 'TD', 'HR',
      'DIV', 'FIGURE', 'FIGCAPTION']);
  const dropped = new Set(['SCRIPT', 'STYLE', 'TEMPLATE', 'IFRAME', 'FRAME', 'FRAMESET', 'OBJECT',
      'EMBED', 'APPLET', 'NOSCRIPT', 'LINK', 'META', 'TITLE', 'HEAD', 'BASE', 'FORM', 'INPUT',
      'BUTTON', 'SELECT', 'TEXTAREA', 'SVG', 'MATH', 'VIDEO', 'AUDIO', 'SOURCE', 'TRACK', 'CANVAS',
      'MAP', 'AREA', 'PORTAL', 'DIALOG']);
  const attributes = { A: ['href', 'title'], IMG: ['src', 'alt', 'title', 'width', 'height'],
      TD: ['colspan', 'rowspan'], TH: ['colspan', 'rowspan', 'scope'], OL: ['start', 'type'],
      LI: ['value'] };
  function safeLink(value) {
    const v = value.replace(/[\u0000-\u0020]/g, '').toLowerCase();
    return /^(https?:|mailto:|#)/.test(v) || !/^[a-z][a-z0-9+.-]*:/.test(v);
  }
  // The engine's copy makes every address whole: one into the working folder's pictures or
  // articles is made relative again, as the article stores its own, so that a picture or a link
  // copied within an article survives the paste.
  function local(value) {
    if (['about:', 'data:', 'blob:'].includes(location.protocol)) return value;
    let url;
    try {
      url = new URL(value, location.href);
    } catch (e) {
      return value;
    }
    if (url.protocol !== location.protocol) return value;
    const root = new URL('..', location.href).href;
    for (const folder of ['图片', '文章']) {
      const prefix = root + encodeURI(folder) + '/';
      if (url.href.startsWith(prefix)) return '../' + folder + '/' + url.href.slice(prefix.length);
    }
    return value;
  }
  function safePicture(value) {
    const v = value.trim().toLowerCase();
    return /^data:image\/(png|jpeg|gif|webp|bmp|avif);/.test(v) || v.startsWith('../图片/');
  }
  function clean(from, to, doc) {
    for (const node of Array.from(from.childNodes)) {
      if (node.nodeType === Node.TEXT_NODE) {
        to.append(doc.createTextNode(node.data));
        continue;
      }
      if (node.nodeType !== Node.ELEMENT_NODE) continue;
      const name = node.nodeName.toUpperCase();
      if (dropped.has(name)) continue;
      if (!kept.has(name)) {
        clean(node, to, doc);
        continue;
      }
      if (name === 'IMG' && !safePicture(local(node.getAttribute('src') || ''))) continue;
      const copy = doc.createElement(name.toLowerCase());
      for (const attribute of attributes[name] || []) {
        let value = node.getAttribute(attribute);
        if (value === null) continue;
        if (attribute === 'href' || attribute === 'src') value = local(value);
        if (attribute === 'href' && !safeLink(value)) continue;
        copy.setAttribute(attribute, value);
      }
      clean(node, copy, doc);
      to.append(copy);
    }
  }
  editor.cleanHtml = function (html) {
    const doc = document.implementation.createHTMLDocument('');
    const parsed = new DOMParser().parseFromString(html, 'text/html');
    const out = doc.createElement('div');
    clean(parsed.body, out, doc);
    return out.innerHTML;
  };
  document.addEventListener('paste', function (e) {
    const data = e.clipboardData;
    if (!data) return;
    const html = data.getData('text/html');
    if (!html) return;
    const cleaned = editor.cleanHtml(html);
    const empty = cleaned.replace(/\s/g, '') === '';
    // A picture copied from a web page comes as its remote address and as the picture itself:
    // the engine pastes the picture.
    if (empty && Array.from(data.items || []).some(function (item) {
          return item.kind === 'file' && item.type.startsWith('image/');
        }))
      return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (!empty) {
      document.execCommand('insertHTML', false, cleaned);
      editor.fitPictures();
    }
    else if (data.getData('text/plain'))
      document.execCommand('insertText', false, data.getData('text/plain'));
  }, true);
})();)JS"_s;

} // namespace

void AddEditorDocumentScript(QWebEnginePage *page)
{
    RemoveEditorDocumentScript(page);
    QWebEngineScript script;
    script.setName(EditorScriptName);
    script.setSourceCode(EditorDocumentScript);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
}

void RemoveEditorDocumentScript(QWebEnginePage *page)
{
    for (const QWebEngineScript &script : page->scripts().find(EditorScriptName))
        page->scripts().remove(script);
}
