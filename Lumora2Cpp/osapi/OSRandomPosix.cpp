/*
 * Fills a buffer with random bytes from the Linux getrandom call, repeating after short reads and
 * signal interruptions; other failures throw std::system_error with the errno value.
 */
#include "osapi/OSApi.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace OSApi {

void CryptoRandomBytes(void* buffer, size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    out += got;
    size -= static_cast<size_t>(got);
  }
}

}  // namespace OSApi
