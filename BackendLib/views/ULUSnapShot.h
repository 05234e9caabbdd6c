#pragma once

// A captured dashboard state. What it captures and how it is restored are not built yet; the
// back/forward history already owns such states.

namespace DudizezAzevoz {

class TLUSnapShot {
 public:
  TLUSnapShot() = default;
  TLUSnapShot(const TLUSnapShot&) = delete;
  TLUSnapShot& operator=(const TLUSnapShot&) = delete;
  virtual ~TLUSnapShot() = default;
};

}  // namespace DudizezAzevoz
