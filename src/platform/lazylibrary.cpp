// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/lazylibrary.h"

#include <dlfcn.h>

using namespace Qt::StringLiterals;

void LazyLibrary::Open()
{
    // Local: its names are not offered to the libraries opened after it, as they were not when
    // the program linked it.
    m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *reason = dlerror();
        m_problem = u"无法载入程序库“%1”：%2"_s.arg(QString::fromUtf8(m_soname),
                                                    QString::fromLocal8Bit(reason ? reason : ""));
    }
}

void *LazyLibrary::Symbol(const char *name)
{
    std::call_once(m_opened, [this] { Open(); });
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

QString LazyLibrary::Problem()
{
    std::call_once(m_opened, [this] { Open(); });
    return m_problem;
}
