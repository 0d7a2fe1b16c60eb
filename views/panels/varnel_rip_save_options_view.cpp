/*
 * Offers the printer, resolution and install choices of a save and turns the widgets' state back
 * into values. The constructor fills the popup in groups: queues with the needed inks, queues
 * lacking some, registry heads without a queue, and the unspecified entry. Each entry has its
 * target in a parallel list, which selectedTarget() reads. refreshForSelectedTarget() then fits
 * the resolution list and the install box to that target. Code that changes the popup itself must
 * call it too, since the connection reacts to the user's choice alone.
 */
#include "views/panels/varnel_rip_save_options_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <algorithm>

#include "platform/foundation/unicode_text.h"
#include "platform/ui/qt_text.h"

namespace palomir {

namespace {

const char* const kDash = "  \u2014  ";

// Takes the first head the registry lists for the driver, and falls back to the driver's own name
// when there is none.
std::string printerWord(const VarnelRIPQueue& queue) {
    const auto heads = VarnelHeadRegistry::headsForDriver(queue.driver);
    return heads.empty() ? queue.driver : heads.front().printer;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

const std::vector<std::string>& VarnelRIPSaveOptionsView::commonResolutionNames() {
    static const std::vector<std::string> names{"2880x1440sw", "5760x2880sw", "2880x2880sw", "1440x720sw",
                                                "1440sw",      "720sw",       "1440x720mw"};
    return names;
}

VarnelRIPSaveOptionsView::VarnelRIPSaveOptionsView(const std::vector<VarnelRIPQueue>& queues,
                                                   const std::vector<std::string>& inkCodes, bool allowUnspecified,
                                                   QWidget* parent)
    : QWidget(parent),
      printerPopup(new QComboBox(this)),
      resolutionCombo(new QComboBox(this)),
      installCheckbox(new QCheckBox(QStringLiteral("Install into the queue after saving"), this)) {
    auto* printerLabel = new QLabel(QStringLiteral("VarnelRIP printer:"), this);
    auto* resolutionLabel = new QLabel(QStringLiteral("Printed at:"), this);
    printerLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    resolutionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    printerLabel->setFixedWidth(130);
    resolutionLabel->setFixedWidth(130);
    // This comes before the calls below, because a combo box has a completer only while it is
    // editable.
    resolutionCombo->setEditable(true);
    resolutionCombo->setInsertPolicy(QComboBox::NoInsert);
    resolutionCombo->completer()->setCompletionMode(QCompleter::InlineCompletion);
    // Wide enough for a queue's "2880x1440sw  —  2880 x 1440 dpi".
    resolutionCombo->setFixedWidth(250);
    resolutionCombo->setToolTip(QStringLiteral(
        "The Gutenprint resolution name the curves were linearized at (for example 2880x1440sw). The driver warns "
        "when a print uses another resolution."));
    printerPopup->setToolTip(QStringLiteral(
        "Named in the file so the driver refuses it for another printer. Choose Not specified to let the driver "
        "assume the printer of whichever queue the file is installed in."));
    installCheckbox->setToolTip(QStringLiteral(
        "Copies the saved file into the queue's profile folder and refreshes the print dialog's Profile popup (an "
        "admin user). Other users: the file is copied and the popup follows within about 30 seconds."));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 8, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(printerLabel, 0, 0);
    grid->addWidget(printerPopup, 0, 1, 1, 2);
    grid->addWidget(resolutionLabel, 1, 0);
    grid->addWidget(resolutionCombo, 1, 1);
    grid->addWidget(installCheckbox, 1, 2);
    grid->setColumnStretch(2, 1);
    resize(560, 78);
    setMinimumWidth(560);

    // These point into the caller's list and are used only inside this constructor; the targets
    // store copies of the queues.
    std::vector<const VarnelRIPQueue*> fitting;
    std::vector<const VarnelRIPQueue*> others;
    for (const auto& queue : queues) {
        // With no ink codes this is true for each queue, so they all count as fitting.
        const bool fits = std::all_of(inkCodes.begin(), inkCodes.end(),
                                      [&](const std::string& code) { return contains(queue.inkCodes, code); });
        (fits ? fitting : others).push_back(&queue);
    }
    for (const VarnelRIPQueue* queue : fitting)
        addTarget({*queue},
                  queue->name + kDash + printerWord(*queue) + ", " + std::to_string(queue->channels) + " channels");
    for (const VarnelRIPQueue* queue : others) {
        // For the codes K, OR and GR, a queue that has just K is listed as "(lacks OR, GR)".
        std::vector<std::string> missing;
        for (const auto& code : inkCodes)
            if (!contains(queue->inkCodes, code)) missing.push_back(code);
        addTarget({*queue}, queue->name + kDash + printerWord(*queue) + " (lacks " + joinedText(missing, ", ") + ")");
    }
    std::vector<VarnelHeadRegistry::Head> heads;
    for (auto& head : VarnelHeadRegistry::headsCovering(inkCodes)) {
        // A head is left out when any queue uses its driver, even a queue that lacks inks, so one
        // driver is not offered both ways.
        const bool queued =
            std::any_of(queues.begin(), queues.end(), [&](const VarnelRIPQueue& q) { return q.driver == head.driver; });
        if (!queued) heads.push_back(std::move(head));
    }
    if (!heads.empty()) {
        // A separator goes in only between groups, so the popup cannot begin with one. It takes up
        // a popup index but has no entry in targets.
        if (printerPopup->count() > 0) printerPopup->insertSeparator(printerPopup->count());
        for (const auto& head : heads)
            addTarget({head}, head.printer + "  (" + head.driver + ", " + std::to_string(head.channels) + " channels)");
    }
    // Added even when it is not allowed if nothing else was found, so the popup has at least one
    // entry to choose.
    if (allowUnspecified || targets.empty()) {
        if (printerPopup->count() > 0) printerPopup->insertSeparator(printerPopup->count());
        addTarget({VarnelRIPSaveTarget::Unspecified{}}, "Not specified (the queue's printer)");
    }
    printerPopup->setCurrentIndex(0);
    // Fitting queues come first, so when the box starts ticked, the entry at index 0 is a queue
    // that has the needed inks. Later refreshes leave the tick as the user set it.
    installCheckbox->setChecked(!fitting.empty());
    // The activated signal comes from a user's choice and not from setCurrentIndex(), so the call
    // above does not trigger it and the first refresh is made by hand.
    connect(printerPopup, &QComboBox::activated, this, [this] { refreshForSelectedTarget(); });
    refreshForSelectedTarget();
}

// Stores the target's position as the item's data, because separators shift the popup's indexes.
// After two queues and a separator, the first head has popup index 3 but position 2 in targets.
void VarnelRIPSaveOptionsView::addTarget(VarnelRIPSaveTarget target, const std::string& title) {
    printerPopup->addItem(toQString(title), static_cast<int>(targets.size()));
    targets.push_back(std::move(target));
}

VarnelRIPSaveTarget VarnelRIPSaveOptionsView::selectedTarget() const {
    const int index = printerPopup->currentIndex();
    if (index < 0) return {};
    bool ok = false;
    const int tag = printerPopup->itemData(index).toInt(&ok);
    // A separator carries no such data, so the conversion fails and a default target is returned.
    if (!ok || tag < 0 || tag >= static_cast<int>(targets.size())) return {};
    return targets[static_cast<std::size_t>(tag)];
}

std::optional<std::string> VarnelRIPSaveOptionsView::selectedResolution() const {
    // Both typed text and list entries arrive here. In "2880x1440sw  —  2880 x 1440 dpi" the first
    // blank is at position 11, which leaves "2880x1440sw"; text without a blank is kept whole.
    const std::string text(trimAscii(fromQString(resolutionCombo->currentText()), " \t"));
    if (text.empty() || text == "Not recorded") return std::nullopt;
    return text.substr(0, text.find_first_of(" \t"));
}

void VarnelRIPSaveOptionsView::refreshForSelectedTarget() {
    const VarnelRIPSaveTarget target = selectedTarget();
    const VarnelRIPQueue* queue = target.queue();
    const std::optional<std::string> queueName = queue ? std::optional<std::string>(queue->name) : std::nullopt;
    installCheckbox->setEnabled(queue != nullptr);
    installCheckbox->setText(queue ? toQString("Install into " + queue->name + " after saving")
                                   : QStringLiteral("Install into the queue after saving"));
    // Read before clear(), which also empties the edit field and would lose what the user typed.
    const std::optional<std::string> current = selectedResolution();

    resolutionCombo->clear();
    resolutionCombo->addItem(QStringLiteral("Not recorded"));
    QString defaultItem = QStringLiteral("Not recorded");
    if (queue) {
        for (const auto& resolution : queue->resolutions) {
            const QString item = toQString(resolution.driverName + kDash + resolution.text);
            resolutionCombo->addItem(item);
            // If the queue has no default, or the default matches none of its resolutions, the
            // preset stays "Not recorded".
            if (queue->defaultResolutionChoice && resolution.choice == *queue->defaultResolutionChoice)
                defaultItem = item;
        }
    } else {
        for (const auto& name : commonResolutionNames()) resolutionCombo->addItem(toQString(name));
    }
    // The default replaces the text when nothing was recorded or another queue was chosen. From
    // Pro4900 with "720sw" typed, choosing Pro4900 again or a head keeps "720sw", while choosing
    // Pro3880 sets that queue's default.
    if (!current || (queue && queueName != previousQueueName)) {
        resolutionCombo->setCurrentText(defaultItem);
    } else {
        // Only the first word was kept, so a listed entry comes back as its bare name without the
        // dpi text.
        resolutionCombo->setCurrentText(toQString(*current));
    }
    // This is empty after a head or the unspecified entry, so going back to a queue counts as a
    // change and brings its default, even if it is the same queue as before.
    previousQueueName = queueName;
}

}  // namespace palomir
