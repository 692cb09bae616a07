// A short-lived thread with a chosen stack size: std::thread cannot set one.
#pragma once

#include <cstddef>
#include <functional>

namespace mirelo {

// Runs `travail` on a new thread with a stack of `octets` bytes and waits for it
// to end. false when the thread could not be created. `travail` must not throw.
bool executerSurFilAvecPile(std::size_t octets, const std::function<void()>& travail);

}  // namespace mirelo
