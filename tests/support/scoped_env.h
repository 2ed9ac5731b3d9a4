// Settings (environment variables) that a test changes for its own life.
#pragma once

#include <cstdlib>
#include <string>

// Sets `name` to `value`, or unsets it when `value` is null.
inline void test_set_env(const char* name, const char* value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Sets (or unsets, with null) one setting for the life of the guard; the
// value it had before, or its absence, is put back at the end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        test_set_env(name, value);
    }
    ~ScopedEnv() { test_set_env(name_.c_str(), had_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};
