#pragma once
#include <QString>
#include <functional>

namespace till {

// What the machine says about its network link.
enum class NetLinkState {
    Online, // a link that reaches beyond this machine
    Offline, // no link at all
};

// The machine's own report: the system's network information where it has a backend, else
// an interface that is up, running, not loopback and has an address.
NetLinkState sfg_MachineLinkState();

// Tests replace the machine's report (a fault double of the operating system); an empty
// function restores it.
void sfg_SetLinkStateSource(std::function<NetLinkState()> source);

// True when the machine reports an internet connection.
bool sfg_IsInternetConnected();

// True when the machine is online and the web address (http or https) answers with any
// HTTP response within the time-out. False with LastErrorText otherwise.
bool sfg_CheckUrlReachable(const QString& address, int timeoutMs = 15000);

} // namespace till
