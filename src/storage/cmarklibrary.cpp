// SPDX-License-Identifier: GPL-3.0-or-later
// cmark-gfm's functions that the import calls, opened with the library at the first of them (see
// platform/lazylibrary.h): its extensions' library, which brings the core library with it and
// answers for the names of both. Without it, no parser is made and the import skips the page
// (MarkdownLibraryProblem says why); what follows on a null parser does nothing.
#include "storage/cmarklibrary.h"

#include <stdlib.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include "platform/lazylibrary.h"

namespace {

LazyLibrary &Cmark()
{
    static LazyLibrary library(ZIVODE_CMARK_GFM_EXTENSIONS_SONAME);
    return library;
}

template<typename F>
F *Real(const char *name)
{
    return Cmark().Function<F>(name);
}

} // namespace

QString MarkdownLibraryProblem()
{
    return Cmark().Problem();
}

void cmark_gfm_core_extensions_ensure_registered()
{
    static auto *const real = Real<decltype(cmark_gfm_core_extensions_ensure_registered)>(
            "cmark_gfm_core_extensions_ensure_registered");
    if (real)
        real();
}

cmark_parser *cmark_parser_new(int options)
{
    static auto *const real = Real<decltype(cmark_parser_new)>("cmark_parser_new");
    return real ? real(options) : nullptr;
}

void cmark_parser_free(cmark_parser *parser)
{
    static auto *const real = Real<decltype(cmark_parser_free)>("cmark_parser_free");
    if (real)
        real(parser);
}

cmark_syntax_extension *cmark_find_syntax_extension(const char *name)
{
    static auto *const real =
            Real<decltype(cmark_find_syntax_extension)>("cmark_find_syntax_extension");
    return real ? real(name) : nullptr;
}

int cmark_parser_attach_syntax_extension(cmark_parser *parser, cmark_syntax_extension *extension)
{
    static auto *const real = Real<decltype(cmark_parser_attach_syntax_extension)>(
            "cmark_parser_attach_syntax_extension");
    return real ? real(parser, extension) : 0;
}

void cmark_parser_feed(cmark_parser *parser, const char *buffer, size_t len)
{
    static auto *const real = Real<decltype(cmark_parser_feed)>("cmark_parser_feed");
    if (real)
        real(parser, buffer, len);
}

cmark_node *cmark_parser_finish(cmark_parser *parser)
{
    static auto *const real = Real<decltype(cmark_parser_finish)>("cmark_parser_finish");
    return real ? real(parser) : nullptr;
}

cmark_llist *cmark_parser_get_syntax_extensions(cmark_parser *parser)
{
    static auto *const real = Real<decltype(cmark_parser_get_syntax_extensions)>(
            "cmark_parser_get_syntax_extensions");
    return real ? real(parser) : nullptr;
}

char *cmark_render_html(cmark_node *root, int options, cmark_llist *extensions)
{
    static auto *const real = Real<decltype(cmark_render_html)>("cmark_render_html");
    return real ? real(root, options, extensions) : nullptr;
}

cmark_mem *cmark_get_default_mem_allocator()
{
    static auto *const real =
            Real<decltype(cmark_get_default_mem_allocator)>("cmark_get_default_mem_allocator");
    // The system's, as the library's own is: what it would free is then null.
    static cmark_mem system{ calloc, realloc, free };
    return real ? real() : &system;
}

void cmark_node_free(cmark_node *node)
{
    static auto *const real = Real<decltype(cmark_node_free)>("cmark_node_free");
    if (real)
        real(node);
}
