#include "platform/Library.h"

#include <dlfcn.h>

bool Library::Open(const std::string& path) {
    Close();
    // A bare name would be searched on the library path: callers pass an absolute one.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* error = ::dlerror();
        last_error_ = error ? error : "cannot load library";
        return false;
    }
    return true;
}

void* Library::Symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    void* symbol = ::dlsym(handle_, name);
    if (symbol == nullptr) {
        const char* error = ::dlerror();
        last_error_ = error ? error : "symbol not found";
    }
    return symbol;
}

void Library::Close() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
}
