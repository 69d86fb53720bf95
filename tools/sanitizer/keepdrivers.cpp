// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every program of the sanitizer build: a graphics driver, once loaded, stays mapped
// until the process ends, so that LeakSanitizer's check at exit still sees the driver's globals.
#include <cstring>

#include <dlfcn.h>
#include <link.h>

// Mesa's driver (swrast_dri.so, the llvmpipe of a machine without a GPU) keeps blocks reachable
// only from its own globals; the number of them grows with the machine's cores. Closing the X
// display unloads the driver before LeakSanitizer checks at exit, and the check then reports those
// blocks as leaked from "<unknown module>", which no suppression can name. Whoever closes the
// driver, this program or any library it loads, comes through here: the driver is kept, every
// other library closes as before, and a leak of our own is reported as always.
extern "C" int dlclose(void *handle)
{
    using Close = int (*)(void *);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    link_map *library = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &library) == 0 && library && library->l_name
        && std::strstr(library->l_name, "_dri.so"))
        dlopen(library->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return next(handle);
}
