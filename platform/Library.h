#pragma once
#include <string>

// A dynamic library loaded by absolute path and bound by symbol name.
class Library {
  public:
    Library() = default;
    ~Library() { Close(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Open(const std::string& path);
    void* Symbol(const char* name) const;
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    // Loader's text for the last failure.
    const std::string& LastError() const { return last_error_; }

  private:
    void* handle_ = nullptr;
    mutable std::string last_error_;
};
