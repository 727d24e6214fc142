#ifndef COSAPI_PROTOCOL_CMDSETDISPATCH_H
#define COSAPI_PROTOCOL_CMDSETDISPATCH_H

#include <cstddef>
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

// A framing's routines, one lambda per set class it frames (or a list of routines,
// taken whole). Each lambda names its class exactly and no two name the same one: a
// generic lambda, or one taking a base class, would take every set, and two for one
// class would take none.
template <class... Routines>
struct SetRoutines : Routines... {
    using Routines::operator()...;
};
template <class... Routines>
SetRoutines(Routines...) -> SetRoutines<Routines...>;

// A set class with the kind that stands for it.
template <CmdSetKind Kind, class Class>
struct KindClass {
    static constexpr CmdSetKind kKind = Kind;
    using Set = Class;
};

template <class... KindClasses>
struct KindClassList {};

// Every kind but Unknown with its class, in the order of the kinds.
using SetClasses = KindClassList<
    KindClass<CmdSetKind::Merrow, CmdSet_Merrow>,
    KindClass<CmdSetKind::BinStream, CmdSet_BinStream>,
    KindClass<CmdSetKind::LockModule, CmdSet_LockModule>,
    KindClass<CmdSetKind::LockModuleBin, CmdSet_LockModuleBin>,
    KindClass<CmdSetKind::PureBinStream, CmdSet_PureBinStream>,
    KindClass<CmdSetKind::Reader, CmdSet_Reader>, KindClass<CmdSetKind::SModule, CmdSet_SModule>,
    KindClass<CmdSetKind::SModuleBin, CmdSet_SModuleBin>,
    KindClass<CmdSetKind::Simplest, CmdSet_Simplest>, KindClass<CmdSetKind::WQZ, CmdSet_WQZ>,
    KindClass<CmdSetKind::KXDBinCmd, CmdSet_KXDBinCmd>,
    KindClass<CmdSetKind::KXDTextCmd, CmdSet_KXDTextCmd>, KindClass<CmdSetKind::UKey, CmdSet_UKey>,
    KindClass<CmdSetKind::UKeyBin, CmdSet_UKeyBin>, KindClass<CmdSetKind::UKeyEx, CmdSet_UKeyEx>,
    KindClass<CmdSetKind::UKeyEx2, CmdSet_UKeyEx2>,
    KindClass<CmdSetKind::UKeyEx_LittleEndian, CmdSet_UKeyEx_LittleEndian>,
    KindClass<CmdSetKind::UartUKeyEx, CmdSet_UartUKeyEx>>;

// Whether the list holds every kind but Unknown once, in the enum's order. A kind
// added at the end escapes this, but not the routines' check below: a routine for its
// class fits no listed class.
template <class... KindClasses>
constexpr bool inKindOrder(KindClassList<KindClasses...>) {
    constexpr CmdSetKind kinds[] = {KindClasses::kKind...};
    for (size_t i = 0; i < sizeof...(KindClasses); ++i) {
        if (static_cast<size_t>(kinds[i]) != i + 1) {
            return false;
        }
    }
    return sizeof...(KindClasses) == static_cast<size_t>(CmdSetKind::UartUKeyEx);
}
static_assert(inKindOrder(SetClasses{}), "SetClasses lists every kind once, in the enum's order");

// `Set` as the dispatched set holds it: const when the set is.
template <class Set, class AnySet>
using SetAs = std::conditional_t<std::is_const_v<AnySet>, const Set, Set>;

// A routine's type as a value, to pick the check for a single routine or a list.
template <class Routine>
struct RoutineOf {};

// Checks, for a dispatch of `AnySet` with `Args` behind it, that each routine of the
// list `Routines` (and of a list within it) takes some set class that the whole list
// takes too. A routine that fits none (a non-const set for a const one, an argument
// missing or extra) would otherwise build and leave its class unframed; so would two
// routines for one class, which make the list take neither.
template <class AnySet, class Routines, class... Args>
struct RoutineFit {
    template <class Routine, class Set>
    static constexpr bool takes =
        std::is_invocable_v<const Routine&, SetAs<Set, AnySet>&, Args&...>;

    template <class Routine, class... KindClasses>
    static constexpr bool fitsASet(KindClassList<KindClasses...>) {
        return ((takes<Routine, typename KindClasses::Set> &&
                 takes<Routines, typename KindClasses::Set>) ||
                ...);
    }

    template <class Routine>
    static constexpr bool check(RoutineOf<Routine>) {
        static_assert(fitsASet<Routine>(SetClasses{}),
                      "a command-set routine takes no set class with the dispatch's arguments");
        return true;
    }

    template <class... Inner>
    static constexpr bool check(RoutineOf<SetRoutines<Inner...>>) {
        return (check(RoutineOf<Inner>{}) && ...);
    }
};

// `routines` on the set as `Set` when one of them takes that class; without one the
// framing does not frame the set.
template <class Set, class AnySet, class Routines, class... Args>
COSAPI_RET runAs(AnySet& set, const Routines& routines, Args&... args) {
    using Typed = SetAs<Set, AnySet>;
    if constexpr (std::is_invocable_v<const Routines&, Typed&, Args&...>) {
        return withSet<Set>(set, [&](Typed& typed) { return routines(typed, args...); });
    } else {
        return cosret::CMDSET_NOT_SUPPORT;
    }
}

// Runs `routines` on the set as the class of its kind, the first of the list that
// matches; a kind past the list (Unknown) is CMDSET_NOT_SUPPORT.
template <class AnySet, class Routines, class... Args>
COSAPI_RET runByKind(KindClassList<>, AnySet&, const Routines&, Args&...) {
    return cosret::CMDSET_NOT_SUPPORT;
}

template <class First, class... Rest, class AnySet, class Routines, class... Args>
COSAPI_RET runByKind(KindClassList<First, Rest...>, AnySet& set, const Routines& routines,
                     Args&... args) {
    if (set.getKind() == First::kKind) {
        return runAs<typename First::Set>(set, routines, args...);
    }
    return runByKind(KindClassList<Rest...>{}, set, routines, args...);
}

// Runs the routine for the set's class with `args` behind the set; a set no routine
// takes, or of an unknown kind, is CMDSET_NOT_SUPPORT. A routine that fits no set
// class does not build.
template <class AnySet, class... Routines, class... Args>
COSAPI_RET dispatchSet(AnySet& set, const SetRoutines<Routines...>& routines, Args&... args) {
    using List = SetRoutines<Routines...>;
    static_assert(RoutineFit<AnySet, List, Args...>::check(RoutineOf<List>{}));
    return runByKind(SetClasses{}, set, routines, args...);
}

}  // namespace protocol

#endif
