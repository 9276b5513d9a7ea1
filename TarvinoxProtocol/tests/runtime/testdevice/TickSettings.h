#pragma once

namespace Tarvinox {
class ITarvinoxDriver;
}

namespace testdevice {

/// The test device's tick options, anywhere after its four arguments:
///   --stayalive=SECONDS   the stay-alive disco interval (the library's default)
///   --keepalive=SECONDS   the idle time after which a connection the device opened is
///                         dropped (the library's default)
class TickSettings {
public:
    /// Takes its options out of the `count` arguments from `arguments[first]` on,
    /// lowering `count` by their number; false for a value that is no whole number of
    /// seconds of at least 1.
    bool Take(int& count, char** arguments, int first);
    /// Hands the options given to the runtime's setters.
    void Apply(Tarvinox::ITarvinoxDriver& driver) const;

    int stayAliveSec = 0;  ///< 0: not given
    int keepAliveSec = 0;  ///< 0: not given
};

}  // namespace testdevice
