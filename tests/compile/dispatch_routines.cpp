// Built by the dispatch_routine tests: as it stands it must compile; each PLANT_ case
// puts a command-set routine that fits no set class into the list, which must not.
#include "COSAPI/protocol/FramingSupport.h"

using protocol::Bytes;

#if defined(PLANT_NON_CONST_SET)
const auto kPlanted = [](CmdSet_Merrow&, Bytes&) { return cosret::OK; };
#elif defined(PLANT_NO_FRAME)
const auto kPlanted = [](const CmdSet_Merrow&) { return cosret::OK; };
#elif defined(PLANT_EXTRA_ARGUMENT)
const auto kPlanted = [](const CmdSet_Merrow&, Bytes&, Bytes&) { return cosret::OK; };
#elif defined(PLANT_TWO_FOR_ONE_CLASS)
const auto kPlanted = [](const CmdSet_UKey&, Bytes&) { return cosret::OK; };
#else
const auto kPlanted = [](const CmdSet_Merrow&, Bytes&) { return cosret::OK; };
#endif

// A framing's wrap: a const set with the frame to fill behind it.
COSAPI_RET wrapWithPlanted(const CmdSet& set, Bytes& frame) {
    return protocol::dispatchSet(
        set,
        protocol::SetRoutines{
            protocol::apduOrStreamRoutines(),
            [](const CmdSet_UKey& s, Bytes& f) { return protocol::serializeApdu(s, f); },
            kPlanted,
        },
        frame);
}
