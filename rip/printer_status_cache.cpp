/*
 * Holds a mutex-guarded snapshot of offline printer names and renews it with one IPP request on a
 * background queue. During a refresh, the bytes from ippRequest go through the poster, the reply
 * is split by parseAttributeGroups, and fetchOfflineDisplayNames picks the names out of the
 * groups. The mutex is not held while the request runs, so readers of the snapshot never wait for
 * the network. A cache must be owned by a shared_ptr, as make arranges, because refresh hands a
 * weak pointer to the queue.
 */
#include "rip/printer_status_cache.h"

#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/port.h"
#include "platform/foundation/unicode_text.h"
#include "platform/printing/ipp_post.h"

namespace palomir {

namespace {
constexpr double kRefreshTimeout = 2.0;

// Writes a two-byte big-endian length before the text: "utf-8" becomes 00 05 and its five bytes.
// Text must not exceed 65535 bytes, the most that two bytes can count.
std::string lengthPrefixed(std::string_view text) {
    std::string out;
    out += static_cast<char>((text.size() >> 8) & 0xFF);
    out += static_cast<char>(text.size() & 0xFF);
    out += text;
    return out;
}
}  // namespace

// The port holds only a cache a test installed; the one posting to the server stays made
// for the whole run beneath it.
std::shared_ptr<PrinterStatusCache> PrinterStatusCache::shared() {
    static std::shared_ptr<PrinterStatusCache> instance =
        make([](std::string_view request, double timeout) { return postIpp(request, timeout); });
    if (auto installed = Port<PrinterStatusCache>::shared().currentShared()) return installed;
    return instance;
}

void PrinterStatusCache::setShared(std::shared_ptr<PrinterStatusCache> cache) {
    Port<PrinterStatusCache>::shared().set(std::move(cache));
}

std::shared_ptr<PrinterStatusCache> PrinterStatusCache::make(Poster poster) {
    // The constructor is private, which rules out std::make_shared here.
    return std::shared_ptr<PrinterStatusCache>(new PrinterStatusCache(std::move(poster)));
}

void PrinterStatusCache::refresh(std::function<void()> completion) {
    Snapshot before;
    {
        std::lock_guard lock(mutex_);
        if (isRefreshing_) return;
        isRefreshing_ = true;
        before = snapshot_;
    }
    // A weak pointer lets the owner drop the cache while the refresh is queued or running. The
    // second lock below then fails, and the completion is not run.
    std::weak_ptr<PrinterStatusCache> weak = weak_from_this();
    GlobalQueue::userInitiated([weak, before = std::move(before), completion = std::move(completion)]() mutable {
        std::optional<std::set<std::string>> names;
        if (auto self = weak.lock()) names = self->fetchOfflineDisplayNames(kRefreshTimeout);
        auto self = weak.lock();
        if (!self) return;
        bool changed = false;
        {
            std::lock_guard lock(self->mutex_);
            // A failed fetch keeps the old snapshot but must still clear the flag, or every later
            // refresh would return at once.
            if (!names) {
                self->isRefreshing_ = false;
                return;
            }
            // The first successful fetch counts as a change even when no printer is offline. The
            // comparison has to come before the next line moves the names away.
            changed = !before.isPopulated || before.offlineDisplayNames != *names;
            self->snapshot_ = Snapshot{std::move(*names), true};
        }
        // Posted before the refresh counts as ended, so whoever sees it ended finds the
        // completion queued; the main queue's lock is never taken under ours.
        if (changed && completion) MainQueue::post(std::move(completion));
        // Declared after self, so the mutex is unlocked before self lets go of what may be the
        // last reference to the cache.
        std::lock_guard lock(self->mutex_);
        self->isRefreshing_ = false;
    });
}

PrinterStatusCache::Snapshot PrinterStatusCache::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

bool PrinterStatusCache::isRefreshing() const {
    std::lock_guard lock(mutex_);
    return isRefreshing_;
}

// An empty set means the reply was read and no printer is offline; nullopt means the request or
// the parsing failed. refresh relies on that difference.
std::optional<std::set<std::string>> PrinterStatusCache::fetchOfflineDisplayNames(double timeoutSeconds) const {
    auto body = postGetPrinters(timeoutSeconds);
    if (!body) return std::nullopt;
    auto groups = parseAttributeGroups(*body);
    if (!groups) return std::nullopt;
    std::set<std::string> offline;
    for (const auto& group : *groups) {
        auto info = group.find("printer-info");
        if (info == group.end() || info->second.empty()) continue;
        auto reasons = group.find("printer-state-reasons");
        if (reasons == group.end()) continue;
        // A prefix match, so a reason with a suffix after "offline-report" counts too. One match
        // is enough for a printer.
        for (const auto& reason : reasons->second)
            if (reason.rfind("offline-report", 0) == 0) {
                offline.insert(info->second.front());
                break;
            }
    }
    return offline;
}

std::optional<std::string> PrinterStatusCache::postGetPrinters(double timeoutSeconds) const {
    // Calling an empty std::function would throw, so a missing poster is reported as a failed
    // request.
    if (!poster_) return std::nullopt;
    return poster_(ippRequest(), timeoutSeconds);
}

// Lays out tag, name length, name, value length, value. Tag 0x44 with an empty name and
// "printer-state-reasons" gives 44 00 00 00 15, then the 21 value bytes.
std::string PrinterStatusCache::ippAttribute(std::uint8_t tag, std::string_view name, std::string_view value) {
    return std::string(1, static_cast<char>(tag)) + lengthPrefixed(name) + lengthPrefixed(value);
}

std::string PrinterStatusCache::ippInteger(std::uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    return out;
}

std::string PrinterStatusCache::ippRequest() {
    // The explicit length is needed because the second byte is zero and would otherwise end the
    // string after one byte.
    std::string request("\x02\x00\x40\x02", 4);
    request += ippInteger(1);
    request += '\x01';
    request += ippAttribute(0x47, "attributes-charset", "utf-8");
    request += ippAttribute(0x48, "attributes-natural-language", "en");
    request += ippAttribute(0x44, "requested-attributes", "printer-info");
    // In IPP an empty name adds another value to the attribute before it, so this line must
    // directly follow the one naming "requested-attributes".
    request += ippAttribute(0x44, "", "printer-state-reasons");
    request += '\x03';
    return request;
}

std::optional<std::vector<PrinterStatusCache::AttributeGroup>> PrinterStatusCache::parseAttributeGroups(
    std::string_view body) {
    if (body.size() <= 8) return std::nullopt;
    // Byte 2 is the high byte of the IPP status code; zero covers the successful codes 0x0000 to
    // 0x00FF.
    if (static_cast<unsigned char>(body[2]) != 0) return std::nullopt;
    // Going through unsigned char keeps bytes above 0x7F from turning negative and then into huge
    // sizes.
    auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(body[i])); };
    auto text = [](std::string_view bytes) { return isValidUtf8(bytes) ? std::string(bytes) : std::string(); };
    std::vector<AttributeGroup> groups;
    AttributeGroup current;
    std::string lastName;
    size_t pos = 8;
    while (pos < body.size()) {
        const size_t tag = byte(pos);
        if (tag == 0x03) break;
        // Tags below 0x10 separate groups. Clearing lastName keeps a nameless value from joining
        // an attribute of the previous group.
        if (tag < 0x10) {
            if (!current.empty()) groups.push_back(std::move(current));
            current = {};
            lastName.clear();
            ++pos;
            continue;
        }
        // Every length is checked against the body before anything it counts is read.
        if (pos + 3 > body.size()) break;
        const size_t nameLength = (byte(pos + 1) << 8) | byte(pos + 2);
        const size_t nameStart = pos + 3;
        // nameStart is at most body.size() after the check above, so the subtraction cannot wrap
        // around.
        if (nameLength > body.size() - nameStart) break;
        const size_t valueLengthAt = nameStart + nameLength;
        if (valueLengthAt + 2 > body.size()) break;
        const size_t valueLength = (byte(valueLengthAt) << 8) | byte(valueLengthAt + 1);
        const size_t valueStart = valueLengthAt + 2;
        if (valueLength > body.size() - valueStart) break;
        std::string name = text(body.substr(nameStart, nameLength));
        std::string value = text(body.substr(valueStart, valueLength));
        pos = valueStart + valueLength;
        // An empty name means a further value of the last named attribute. Without a named
        // attribute in this group yet, the value is dropped.
        if (!name.empty()) lastName = name;
        if (lastName.empty()) continue;
        current[lastName].push_back(std::move(value));
    }
    // The last group has no separator after it, so it is stored here. A truncated reply also ends
    // up here and keeps the attributes read so far.
    if (!current.empty()) groups.push_back(std::move(current));
    return groups;
}

}  // namespace palomir
