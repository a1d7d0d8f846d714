#pragma once
// Overwriting secrets with zeros just before they go out of scope is a dead
// store to an optimiser; explicit_bzero is guaranteed to survive that.

#include <cstddef>
#include <string.h>

inline void SecureWipe(void* p, std::size_t n) noexcept {
    if (p != nullptr && n != 0)
        explicit_bzero(p, n);
}

// Wipes a whole plain record (key schedules, hash states, random pools).
template <typename T> inline void SecureWipeObject(T& obj) noexcept {
    SecureWipe(&obj, sizeof obj);
}
