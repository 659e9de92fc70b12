#pragma once

#include "framework/Text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace fw {

// A TCP connection that can turn to TLS, as the network plug-in makes it: Qt Network and the
// libraries it pulls in (Kerberos, proxies, the resolver) are loaded when the program first
// sends a mail, not when it starts.
class NetTransport {
public:
    enum class Failure { Refused, HostNotFound, Timeout, TLS, Other };

    // Raised from the event loop, never inside a call below; none after destruction.
    struct Events {
        std::function<void()> connected;
        std::function<void()> encrypted;
        std::function<void()> readyRead;
        std::function<void()> bytesWritten; // clear or encrypted: the connection moves
        std::function<void(Failure)> error;
    };

    virtual ~NetTransport() = default;
    virtual void connectToHost(const String& host, uint16_t port) = 0;
    // The TLS handshake on the open connection; encrypted or error follows.
    virtual void startClientEncryption() = 0;
    virtual void write(const char* data, std::size_t size) = 0;
    // Bytes written and not yet handed to the system, encrypted or not.
    virtual std::size_t bytesToWrite() const = 0;
    // What arrived and was not read yet.
    virtual String readAll() = 0;
    virtual bool isConnected() const = 0;
    // Closes once what was written is sent.
    virtual void disconnectFromHost() = 0;
    // Closes at once, dropping what was not sent.
    virtual void abort() = 0;
};

// The plug-in's one entry point: a new connection trusting the system's certificates and
// those given (PEM).
using CreateNetTransport = NetTransport* (*)(const std::vector<String>& trustedPem, NetTransport::Events events);
constexpr const char* kCreateNetTransportSymbol = "lunavelt_create_transport";
constexpr const char* kNetPlugInFile = "liblunavelt_net.so";

} // namespace fw
