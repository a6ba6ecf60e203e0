/*
 * Builds a switch client for a given kind and hands it back with its calls bound as plain
 * callables, so a test can loop over the kind arrays without naming a concrete class.
 * makeVasClient creates the client, stores it as the base type and binds the calls to the concrete
 * one. The callables are usable only while the returned struct still owns its client.
 */
#pragma once
#include "vas/prepaid/switch/VasClients.h"

#include <functional>
#include <memory>
#include <string>

namespace till::test {

// One of the six clients behind one face, so a table of cases can run through all of them.
enum class VasKind { Voucher, Bills, Switch, DirectTopup, Chat4Change, Electricity };

inline const char* vasKindName(VasKind k)
{
    switch (k) {
    case VasKind::Voucher:
        return "savc";
    case VasKind::Bills:
        return "sbill";
    case VasKind::Switch:
        return "saes";
    case VasKind::DirectTopup:
        return "sadt";
    case VasKind::Chat4Change:
        return "sacc";
    case VasKind::Electricity:
        return "sael";
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return "?";
}

struct VasClientUnderTest {
    VasKind kind;
    std::unique_ptr<TVasSwitchClient> owned;
    std::function<bool()> connect, disconnect;
    // Calling it while empty throws std::bad_function_call, so test it or loop over
    // kAuthenticatingKinds.
    std::function<bool(const QString& transType)> authenticate; // empty for electricity
    TVasSwitchClient& client() const { return *owned; }
    // What the screen shows of the last failure.
    QString outcome() const
    {
        return kind == VasKind::DirectTopup || kind == VasKind::Chat4Change ? owned->LastErrorText : owned->StatusText;
    }
    bool marked() const { return kind == VasKind::DirectTopup || kind == VasKind::Chat4Change; }
};

inline VasClientUnderTest makeVasClient(VasKind kind)
{
    VasClientUnderTest t{kind, nullptr, {}, {}, {}};
    // The callables copy the raw typed pointer and never refer to t, so moving the struct leaves
    // them valid: the client stays at its heap address.
    auto wire = [&t](auto* c) {
        t.owned.reset(c);
        t.connect = [c] { return c->Connect(); };
        t.disconnect = [c] { return c->Disconnect(); };
    };
    switch (kind) {
    case VasKind::Voucher: {
        auto* c = new TSysAeonVoucher;
        wire(c);
        // An empty Pause makes the client's calls to it return at once.
        c->Pause = [](int) {};
        // This request takes no type, so whatever transType a case passes is dropped.
        t.authenticate = [c](const QString&) { return c->AuthenticationRequest(); };
        break;
    }
    case VasKind::Bills: {
        auto* c = new TSysAeonBills;
        wire(c);
        t.authenticate = [c](const QString& type) { return c->AuthenticationRequest(type); };
        break;
    }
    case VasKind::Switch: {
        auto* c = new TSysAeonSwitch;
        wire(c);
        t.authenticate = [c](const QString& type) { return c->AuthenticationRequest(type); };
        break;
    }
    case VasKind::DirectTopup: {
        auto* c = new TSysAeonDirectTopup;
        wire(c);
        t.authenticate = [c](const QString& type) { return c->AuthenticationRequest(type); };
        break;
    }
    case VasKind::Chat4Change: {
        auto* c = new TSysAeonChat4Change;
        wire(c);
        t.authenticate = [c](const QString& type) { return c->AuthenticationRequest(type); };
        break;
    }
    case VasKind::Electricity:
        wire(new TSysAeonElectricity);
        break;
    }
    return t;
}

inline const VasKind kAllVasKinds[] = {VasKind::Voucher,     VasKind::Bills,       VasKind::Switch,
                                       VasKind::DirectTopup, VasKind::Chat4Change, VasKind::Electricity};
// Exactly the kinds for which makeVasClient sets authenticate; keep the two in step.
inline const VasKind kAuthenticatingKinds[] = {VasKind::Voucher, VasKind::Bills, VasKind::Switch, VasKind::DirectTopup,
                                               VasKind::Chat4Change};

} // namespace till::test
