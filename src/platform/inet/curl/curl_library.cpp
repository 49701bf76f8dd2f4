// libcurl, loaded when the first internet call needs it instead of when the program starts.
//
// libcurl brings some thirty libraries with it (TLS, Kerberos, LDAP, SSH...), and loading and
// starting them was most of what the Linux program did before its window could open. This file
// defines the libcurl functions the internet client calls, each of which loads libcurl.so.4 on
// first use (dlopen) and passes the call on to the library's own function. Without libcurl on the
// machine the calls fail as libcurl's own do when it cannot start (CURLE_FAILED_INIT, no handle),
// the session cannot be opened and says why (LibraryError), and the download ends there. The
// program itself is not linked with libcurl.
#define CURL_DISABLE_TYPECHECK  // the setopt and getinfo macros would hide the definitions below
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <string>

#include "platform/inet/curl/curl_inet.h"

namespace {

std::mutex g_mutex;
std::string g_name = "libcurl.so.4";  // what is loaded; tests may name another
std::string g_error;                  // the loader's message when it could not be loaded

void* Library() {
    static void* const library = [] {
        std::lock_guard<std::mutex> lock(g_mutex);
        void* handle = ::dlopen(g_name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = ::dlerror();
            g_error = why != nullptr ? why : g_name + " could not be loaded";
        }
        return handle;
    }();
    return library;
}

// The library's own function of that name (dlsym on the library's handle never finds these).
template <class F>
F Real(const char* name) {
    void* library = Library();
    return library != nullptr ? reinterpret_cast<F>(::dlsym(library, name)) : nullptr;
}

}  // namespace

namespace inet::curlhost {

void SetLibraryName(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_name = name;
}

std::string LibraryError() {
    if (Library() != nullptr)
        return {};
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_error;
}

}  // namespace inet::curlhost

// A function with fixed parameters: the call passed on, or the failure value without libcurl.
#define Q3_CURL_CALL(Result, name, params, args, failure)       \
    extern "C" Result name params {                             \
        static const auto real = Real<Result(*) params>(#name); \
        return real != nullptr ? real args : failure;           \
    }

Q3_CURL_CALL(CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
Q3_CURL_CALL(CURL*, curl_easy_init, (), (), nullptr)
Q3_CURL_CALL(void, curl_easy_cleanup, (CURL * h), (h), void())
Q3_CURL_CALL(void, curl_easy_reset, (CURL * h), (h), void())
Q3_CURL_CALL(CURLcode, curl_easy_pause, (CURL * h, int mask), (h, mask), CURLE_FAILED_INIT)
Q3_CURL_CALL(const char*, curl_easy_strerror, (CURLcode code), (code),
             "libcurl (libcurl.so.4) is not installed")
Q3_CURL_CALL(void, curl_free, (void* p), (p), void())
Q3_CURL_CALL(CURLM*, curl_multi_init, (), (), nullptr)
Q3_CURL_CALL(CURLMcode, curl_multi_add_handle, (CURLM * m, CURL* h), (m, h), CURLM_BAD_HANDLE)
Q3_CURL_CALL(CURLMcode, curl_multi_remove_handle, (CURLM * m, CURL* h), (m, h), CURLM_BAD_HANDLE)
Q3_CURL_CALL(CURLMcode, curl_multi_cleanup, (CURLM * m), (m), CURLM_BAD_HANDLE)
Q3_CURL_CALL(CURLMcode, curl_multi_perform, (CURLM * m, int* running), (m, running),
             CURLM_BAD_HANDLE)
Q3_CURL_CALL(CURLMcode, curl_multi_poll,
             (CURLM * m, struct curl_waitfd* fds, unsigned int n, int timeout, int* ready),
             (m, fds, n, timeout, ready), CURLM_BAD_HANDLE)
Q3_CURL_CALL(CURLMsg*, curl_multi_info_read, (CURLM * m, int* left), (m, left), nullptr)
Q3_CURL_CALL(const char*, curl_multi_strerror, (CURLMcode code), (code),
             "libcurl (libcurl.so.4) is not installed")
Q3_CURL_CALL(struct curl_slist*, curl_slist_append, (struct curl_slist * list, const char* s),
             (list, s), nullptr)
Q3_CURL_CALL(void, curl_slist_free_all, (struct curl_slist * list), (list), void())
Q3_CURL_CALL(CURLU*, curl_url, (), (), nullptr)
Q3_CURL_CALL(void, curl_url_cleanup, (CURLU * u), (u), void())
Q3_CURL_CALL(CURLUcode, curl_url_set, (CURLU * u, CURLUPart what, const char* part, unsigned flags),
             (u, what, part, flags), CURLUE_OUT_OF_MEMORY)
Q3_CURL_CALL(CURLUcode, curl_url_get, (CURLU * u, CURLUPart what, char** part, unsigned flags),
             (u, what, part, flags), CURLUE_OUT_OF_MEMORY)

#undef Q3_CURL_CALL

// The option's number says the type of its value (curl/curl.h: CURLOPTTYPE_*).
extern "C" CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
    static const auto real = Real<CURLcode (*)(CURL*, CURLoption, ...)>("curl_easy_setopt");
    if (real == nullptr)
        return CURLE_FAILED_INIT;
    va_list values;
    va_start(values, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = real(h, option, va_arg(values, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = real(h, option, va_arg(values, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        result = real(h, option, va_arg(values, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = real(h, option, va_arg(values, curl_off_t));
    } else {
        result = real(h, option, va_arg(values, void*));
    }
    va_end(values);
    return result;
}

// Every piece of information is written through a pointer.
extern "C" CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
    static const auto real = Real<CURLcode (*)(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
    if (real == nullptr)
        return CURLE_FAILED_INIT;
    va_list values;
    va_start(values, info);
    void* where = va_arg(values, void*);
    va_end(values);
    return real(h, info, where);
}
