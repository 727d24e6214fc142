#ifndef EMULATOR_USB_DEVICEMODEL_H
#define EMULATOR_USB_DEVICEMODEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace usbemu {

// What an emulated device does with the transfers the host makes. The bus calls one model
// from one thread at a time (under the device's lock), so a model needs no lock for these
// calls; code outside the bus changes a model through EmulatedBus::update, never directly.
// A model must not call back into the bus from these functions.
class DeviceModel {
  public:
    virtual ~DeviceModel() = default;

    // The host wrote `data` (possibly empty) to OUT endpoint `endpoint`.
    virtual void onOut(uint8_t endpoint, const std::vector<uint8_t>& data) = 0;

    // The host reads from IN endpoint `endpoint` (bulk or interrupt) with room for
    // `capacity` bytes. Returns true with `reply` filled when the device answers now;
    // false when it has nothing to answer yet: the transfer then waits (up to its timeout,
    // or without limit for a timeout of 0) and asks again after each OUT transfer and each
    // EmulatedBus::update. A reply longer than `capacity` overflows, as on a real bus.
    virtual bool onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t>& reply) = 0;

    // The device was reset (by the host or an injected reset): back to its power-on state.
    virtual void onReset() = 0;

    // The host's read from IN endpoint `endpoint` ended after its timeout with nothing
    // answered: the host gave up waiting.
    virtual void onInTimeout(uint8_t) {}

    // The host released its claim of an interface, or closed the handle that held one: it
    // reads nothing more until it claims one again.
    virtual void onReleased() {}
};

}  // namespace usbemu

#endif
