/*
 * Writes PPD text to a memory file, has libcups parse it, and answers questions from the resulting
 * ppd_file_t. Copies of a PpdDocument share that structure through one shared_ptr, and Closer
 * frees it when the last copy goes. The plain queries read its fields, while rasterHeader also
 * marks choices in it, so a const call still changes state that the copies share. The queries use
 * the pointer unchecked, so they need a document that parse returned.
 */
#include "platform/printing/ppd_document.h"

#include <cups/ppd.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// The PPD interface is the only way to a raster driver's page header.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace palomir {

namespace {

ppd_file_t* file(const std::shared_ptr<void>& p) { return static_cast<ppd_file_t*>(p.get()); }

// Skips leading blanks, tabs and quotes and stops at the next one: "application/vnd.cups-raster 0
// rastertox" gives application/vnd.cups-raster. Null or blank input gives an empty string, which
// matches no type.
std::string firstWord(const char* value) {
    if (!value) return {};
    std::string s = value;
    const auto start = s.find_first_not_of(" \t\"");
    if (start == std::string::npos) return {};
    const auto end = s.find_first_of(" \t\"", start);
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

void PpdDocument::Closer::operator()(void* ppd) const { ppdClose(static_cast<ppd_file_t*>(ppd)); }

std::optional<PpdDocument> PpdDocument::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // libcups reads PPDs from descriptors only: an anonymous memory file holds the text.
    const int fd = memfd_create("ppd", MFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::size_t done = 0;
    while (done < text.size()) {
        // write may accept fewer bytes than asked, so the loop carries on from the count already
        // done.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    // Reading starts at the descriptor's current offset, which the writes left at the end of the
    // text; without the rewind libcups would find nothing.
    ppd_file_t* ppd = ppdOpenFd(fd);
    ::close(fd);
    if (!ppd) return std::nullopt;
    PpdDocument document;
    document.ppd_ = std::shared_ptr<void>(ppd, Closer{});
    return document;
}

bool PpdDocument::takesCupsRaster() const {
    ppd_file_t* ppd = file(ppd_);
    for (int i = 0; i < ppd->num_filters; ++i)
        if (firstWord(ppd->filters[i]) == "application/vnd.cups-raster") return true;
    // The attribute search also reaches cupsFilter2 lines. A keyword can occur several times with
    // different source types, so the walk goes on until one matches.
    for (const char* keyword : {"cupsFilter", "cupsFilter2"})
        for (ppd_attr_t* a = ppdFindAttr(ppd, keyword, nullptr); a; a = ppdFindNextAttr(ppd, keyword, nullptr))
            if (firstWord(a->value) == "application/vnd.cups-raster") return true;
    return false;
}

bool PpdDocument::manualCopies() const { return file(ppd_)->manual_copies != 0; }

// Zero counts as positive here, so 0 gives 90 and -90 needs a negative value.
int PpdDocument::landscapeTurn() const { return file(ppd_)->landscape >= 0 ? 90 : -90; }

bool PpdDocument::allowsCustomSizes() const { return file(ppd_)->variable_sizes != 0; }

std::vector<PpdDocument::PageSize> PpdDocument::pageSizes() const {
    ppd_file_t* ppd = file(ppd_);
    std::vector<PageSize> sizes;
    ppd_option_t* option = ppdFindOption(ppd, "PageSize");
    for (int i = 0; i < ppd->num_sizes; ++i) {
        const ppd_size_t& s = ppd->sizes[i];
        // The test is on the first six letters, so a size whose name merely begins with Custom is
        // left out too. Callers learn of custom sizes from allowsCustomSizes.
        if (std::strncmp(s.name, "Custom", 6) == 0) continue;
        PageSize size;
        size.keyword = s.name;
        // The keyword stands in as the text when the PPD has no PageSize option or no choice of
        // that name.
        size.text = s.name;
        if (option)
            if (ppd_choice_t* choice = ppdFindChoice(option, s.name)) size.text = choice->text;
        size.size = {s.width, s.length};
        // libcups gives the four edges measured from the lower left corner, while the rectangle
        // wants an extent: left 18, bottom 36, right 594, top 756 becomes {18, 36, 576, 720}.
        size.imageable = {s.left, s.bottom, s.right - s.left, s.top - s.bottom};
        sizes.push_back(size);
    }
    return sizes;
}

namespace {

// Appends the group's own options, then recurses into the subgroups with the same out, which is
// what flattens them.
void addOptions(const ppd_group_t& group, PpdDocument::Group& out) {
    for (int i = 0; i < group.num_options; ++i) {
        const ppd_option_t& o = group.options[i];
        PpdDocument::Option option;
        option.keyword = o.keyword;
        option.text = *o.text ? o.text : o.keyword;
        option.kind = o.ui == PPD_UI_BOOLEAN    ? PpdDocument::Option::Kind::boolean
                      : o.ui == PPD_UI_PICKMANY ? PpdDocument::Option::Kind::pickMany
                                                : PpdDocument::Option::Kind::pickOne;
        option.defaultChoice = o.defchoice;
        for (int c = 0; c < o.num_choices; ++c)
            option.choices.push_back(
                {o.choices[c].choice, *o.choices[c].text ? o.choices[c].text : o.choices[c].choice});
        out.options.push_back(std::move(option));
    }
    for (int i = 0; i < group.num_subgroups; ++i) addOptions(group.subgroups[i], out);
}

}  // namespace

std::vector<PpdDocument::Group> PpdDocument::optionGroups() const {
    ppd_file_t* ppd = file(ppd_);
    std::vector<Group> groups;
    for (int i = 0; i < ppd->num_groups; ++i) {
        Group group;
        group.name = ppd->groups[i].name;
        group.text = *ppd->groups[i].text ? ppd->groups[i].text : ppd->groups[i].name;
        addOptions(ppd->groups[i], group);
        groups.push_back(std::move(group));
    }
    return groups;
}

std::optional<cups_page_header2_t> PpdDocument::rasterHeader(const PrintOptions& options) const {
    ppd_file_t* ppd = file(ppd_);
    cups_option_t* list = nullptr;
    int count = 0;
    for (const auto& [name, value] : options) count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
    // The marks outlive the call, so they go back to the defaults first; otherwise choices from an
    // earlier job would show in this header. The job's options are then marked over them.
    ppdMarkDefaults(ppd);
    cupsMarkOptions(ppd, count, list);
    cups_page_header2_t header{};
    const int rc = cupsRasterInterpretPPD(&header, ppd, count, list, nullptr);
    cupsFreeOptions(count, list);
    // A header without a width or height describes no page, so it counts as a failure even when
    // libcups reports success.
    if (rc != 0 || header.cupsWidth == 0 || header.cupsHeight == 0) return std::nullopt;
    return header;
}

}  // namespace palomir
