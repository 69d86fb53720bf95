// SPDX-License-Identifier: GPL-3.0-or-later
// libsodium's functions that the accounts use, opened with the library at the first of them (see
// platform/lazylibrary.h). Without the library, sodium_init fails, and the accounts say so before
// anything is hashed.
#include <string.h>

#include <sodium.h>

#include "platform/lazylibrary.h"

namespace {

LazyLibrary &Sodium()
{
    static LazyLibrary library(ZIVODE_SODIUM_SONAME);
    return library;
}

template<typename F>
F *Real(const char *name)
{
    return Sodium().Function<F>(name);
}

} // namespace

int sodium_init()
{
    static auto *const real = Real<decltype(sodium_init)>("sodium_init");
    return real ? real() : -1;
}

int crypto_pwhash_str(char out[crypto_pwhash_STRBYTES], const char *const passwd,
                      unsigned long long passwdlen, unsigned long long opslimit, size_t memlimit)
{
    static auto *const real = Real<decltype(crypto_pwhash_str)>("crypto_pwhash_str");
    return real ? real(out, passwd, passwdlen, opslimit, memlimit) : -1;
}

int crypto_pwhash_str_verify(const char str[crypto_pwhash_STRBYTES], const char *const passwd,
                             unsigned long long passwdlen)
{
    static auto *const real = Real<decltype(crypto_pwhash_str_verify)>("crypto_pwhash_str_verify");
    return real ? real(str, passwd, passwdlen) : -1;
}

void sodium_memzero(void *const pnt, const size_t len)
{
    static auto *const real = Real<decltype(sodium_memzero)>("sodium_memzero");
    // A password is wiped all the same.
    if (real)
        real(pnt, len);
    else
        explicit_bzero(pnt, len);
}
