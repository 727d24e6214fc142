#ifndef COSAPI_PROTOCOL_CMDSETDISPATCH_H
#define COSAPI_PROTOCOL_CMDSETDISPATCH_H

#include <type_traits>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/protocol/CmdSet.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_KXDBinCmd.h"
#include "COSAPI/protocol/CmdSet_KXDTextCmd.h"
#include "COSAPI/protocol/CmdSet_LockModule.h"
#include "COSAPI/protocol/CmdSet_LockModuleBin.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "COSAPI/protocol/CmdSet_PureBinStream.h"
#include "COSAPI/protocol/CmdSet_Reader.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/CmdSet_Simplest.h"
#include "COSAPI/protocol/CmdSet_UKey.h"
#include "COSAPI/protocol/CmdSet_UKeyBin.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/CmdSet_UKeyEx2.h"
#include "COSAPI/protocol/CmdSet_UKeyEx_LittleEndian.h"
#include "COSAPI/protocol/CmdSet_UartUKeyEx.h"
#include "COSAPI/protocol/CmdSet_WQZ.h"

// Hands a command set, by its kind, to the framing's routine for its class.
namespace protocol {

// Runs `fn` on the set as its class; a set whose kind and class disagree is
// CMDSET_NOT_SUPPORT.
template <class Set, class Fn>
COSAPI_RET withSet(const CmdSet& set, Fn fn) {
    const Set* typed = dynamic_cast<const Set*>(&set);
    return typed != nullptr ? fn(*typed) : cosret::CMDSET_NOT_SUPPORT;
}

template <class Set, class Fn>
COSAPI_RET withSet(CmdSet& set, Fn fn) {
    Set* typed = dynamic_cast<Set*>(&set);
    return typed != nullptr ? fn(*typed) : cosret::CMDSET_NOT_SUPPORT;
}

// A framing's routines, one lambda per set class it frames. Each lambda names its
// class exactly and no two name the same one: a generic lambda, or one taking a base
// class, would take every set, and two for one class would take none.
template <class... Routines>
struct SetRoutines : Routines... {
    using Routines::operator()...;
};
template <class... Routines>
SetRoutines(Routines...) -> SetRoutines<Routines...>;

// `routines` on the set as `Set` when one of them takes that class; without one the
// framing does not frame the set.
template <class Set, class AnySet, class Routines, class... Args>
COSAPI_RET runAs(AnySet& set, Routines& routines, Args&... args) {
    using Typed = std::conditional_t<std::is_const_v<AnySet>, const Set, Set>;
    if constexpr (std::is_invocable_v<Routines&, Typed&, Args&...>) {
        return withSet<Set>(set, [&](Typed& typed) { return routines(typed, args...); });
    } else {
        return cosret::CMDSET_NOT_SUPPORT;
    }
}

// Runs the routine for the set's class with `args` behind the set; a set no routine
// takes, or of an unknown kind, is CMDSET_NOT_SUPPORT.
template <class AnySet, class Routines, class... Args>
COSAPI_RET dispatchSet(AnySet& set, Routines&& routines, Args&... args) {
    switch (set.getKind()) {
        case CmdSetKind::Merrow:
            return runAs<CmdSet_Merrow>(set, routines, args...);
        case CmdSetKind::BinStream:
            return runAs<CmdSet_BinStream>(set, routines, args...);
        case CmdSetKind::LockModule:
            return runAs<CmdSet_LockModule>(set, routines, args...);
        case CmdSetKind::LockModuleBin:
            return runAs<CmdSet_LockModuleBin>(set, routines, args...);
        case CmdSetKind::PureBinStream:
            return runAs<CmdSet_PureBinStream>(set, routines, args...);
        case CmdSetKind::Reader:
            return runAs<CmdSet_Reader>(set, routines, args...);
        case CmdSetKind::SModule:
            return runAs<CmdSet_SModule>(set, routines, args...);
        case CmdSetKind::SModuleBin:
            return runAs<CmdSet_SModuleBin>(set, routines, args...);
        case CmdSetKind::Simplest:
            return runAs<CmdSet_Simplest>(set, routines, args...);
        case CmdSetKind::WQZ:
            return runAs<CmdSet_WQZ>(set, routines, args...);
        case CmdSetKind::KXDBinCmd:
            return runAs<CmdSet_KXDBinCmd>(set, routines, args...);
        case CmdSetKind::KXDTextCmd:
            return runAs<CmdSet_KXDTextCmd>(set, routines, args...);
        case CmdSetKind::UKey:
            return runAs<CmdSet_UKey>(set, routines, args...);
        case CmdSetKind::UKeyBin:
            return runAs<CmdSet_UKeyBin>(set, routines, args...);
        case CmdSetKind::UKeyEx:
            return runAs<CmdSet_UKeyEx>(set, routines, args...);
        case CmdSetKind::UKeyEx2:
            return runAs<CmdSet_UKeyEx2>(set, routines, args...);
        case CmdSetKind::UKeyEx_LittleEndian:
            return runAs<CmdSet_UKeyEx_LittleEndian>(set, routines, args...);
        case CmdSetKind::UartUKeyEx:
            return runAs<CmdSet_UartUKeyEx>(set, routines, args...);
        case CmdSetKind::Unknown:
            break;
    }
    return cosret::CMDSET_NOT_SUPPORT;
}

}  // namespace protocol

#endif
