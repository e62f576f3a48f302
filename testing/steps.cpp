// The steps of a scripted session: one vocabulary for the door kit's test kit (quenlow/testing.h)
// and the door's own tests (testing/scripted_session.h).
#include <string>
#include <string_view>

#include "quenlow/testing.h"

namespace quenlow::testing {

Step Keys(std::string_view keys) {
  return {Step::Kind::kKeys, std::string(keys), 0, {}, nullptr};
}
Step KeysAfter(std::string_view keys, std::string_view afterSent) {
  return {Step::Kind::kKeys, std::string(keys), 0, std::string(afterSent), nullptr};
}
Step ExtendedKey(std::uint8_t scan) {
  return {Step::Kind::kExtendedKey, {}, scan, {}, nullptr};
}
Step CallerSends(std::string_view bytes, std::string_view afterSent) {
  return {Step::Kind::kCaller, std::string(bytes), 0, std::string(afterSent), nullptr};
}
Step CarrierOff() {
  return {Step::Kind::kCarrierOff, {}, 0, {}, nullptr};
}
Step AtIdle(void (*callback)(), std::string_view afterSent) {
  return {Step::Kind::kAtIdle, {}, 0, std::string(afterSent), callback};
}

}  // namespace quenlow::testing
