#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace palomir {

// One CUPS destination (print queue).
struct CupsDestination {
    std::string name;          // the queue name
    std::string displayName;   // "printer-info", or the queue name when it has none
    std::string makeAndModel;  // "printer-make-and-model"
    bool operator==(const CupsDestination&) const = default;
};

// The printers known to this computer. The application uses the libcups implementation;
// tests may install their own list.
class CupsPrinters {
public:
    virtual ~CupsPrinters() = default;
    virtual std::vector<CupsDestination> destinations() const = 0;
    // False when the print system itself does not answer: with the server down a list comes
    // back empty and a queue looks missing, though neither is so.
    virtual bool printSystemAnswers() const { return true; }

    // A queue of exactly this name exists.
    bool hasQueue(const std::string& name) const;
    // The first destination whose display name or queue name equals the text.
    std::optional<CupsDestination> find(const std::string& nameOrQueue) const;
    // The name the user knows a queue by: its description, else the queue name itself (a
    // queue that vanished, or none at all).
    std::string displayName(const std::string& queue) const;

    static std::shared_ptr<CupsPrinters> current();                  // libcups unless replaced
    static void setCurrent(std::shared_ptr<CupsPrinters> printers);  // nullptr restores libcups
};

// cupsGetDests2 on the default server (CUPS_SERVER and client.conf apply).
class LibCupsPrinters : public CupsPrinters {
public:
    std::vector<CupsDestination> destinations() const override;
    // cupsGetDests2 says "service unavailable" when the server is down, where
    // cupsGetNamedDest only says "not found".
    bool printSystemAnswers() const override;
};

}  // namespace palomir
