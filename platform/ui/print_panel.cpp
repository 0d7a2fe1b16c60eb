/*
 * Shows the print, settings and page setup dialogs and turns what the user picks into a print
 * ticket. A dialog keeps the ticket it was given unchanged and fills its controls from it;
 * chosenTicket later lays the controls' state over a copy, and the service writes that copy back
 * only when the dialog is accepted. PaperChooser handles size and orientation for both dialogs. In
 * PrintPanel a change of printer goes through loadPrinter, which rebuilds the papers and the
 * printer's own options, while other changes only refresh the summary or the preview.
 */
#include "platform/ui/print_panel.h"

#include <cups/cups.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/foundation/port.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/page_recorder.h"
#include "platform/printing/ppd_document.h"
#include "platform/printing/ppd_source.h"
#include "platform/printing/print_format.h"
#include "platform/ui/qt_text.h"

namespace palomir {

PrintPanelService* PrintPanelService::current() { return Port<PrintPanelService>::shared().current(); }
// The owning form of current(): whoever replaces the service for a while can hold the old one
// through this and hand it back to setCurrent.
std::shared_ptr<PrintPanelService> PrintPanelService::currentShared() {
    return Port<PrintPanelService>::shared().currentShared();
}
void PrintPanelService::setCurrent(std::shared_ptr<PrintPanelService> service) {
    Port<PrintPanelService>::shared().set(std::move(service));
}

namespace {

// Any run of white space separates words, so "  A   B " gives A and B, and empty or blank text
// gives no words at all.
std::vector<std::string> splitOnBlanks(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

// ---------------------------------------------------------------- paper chooser

PaperChooser::PaperChooser(QWidget* parent) : QWidget(parent) {
    form_ = new QFormLayout(this);
    form_->setContentsMargins(0, 0, 0, 0);
    paper_ = new QComboBox(this);
    orientation_ = new QComboBox(this);
    orientation_->addItem(QStringLiteral("Portrait"));
    orientation_->addItem(QStringLiteral("Landscape"));
    form_->addRow(QStringLiteral("Paper Size:"), paper_);
    form_->addRow(QStringLiteral("Orientation:"), orientation_);
    // Both boxes report through the one changed signal, so an owner need not know which of them
    // moved.
    connect(paper_, &QComboBox::currentIndexChanged, this, &PaperChooser::changed);
    connect(orientation_, &QComboBox::currentIndexChanged, this, &PaperChooser::changed);
}

// Row i of the box stands for papers_[i]; the other methods rely on that, so both are replaced
// together. Afterwards the first paper is selected, or none when the list is empty.
void PaperChooser::setPapers(std::vector<PaperChoice> papers) {
    papers_ = std::move(papers);
    // Clearing the box and adding its first row both move the current index. Unblocked, changed
    // would go out while the list is only half filled.
    QSignalBlocker block(paper_);
    paper_->clear();
    for (const auto& p : papers_)
        paper_->addItem(
            toQString(p.displayName) +
            QStringLiteral("  (%1 × %2 in)").arg(p.size.width / 72, 0, 'f', 2).arg(p.size.height / 72, 0, 'f', 2));
}

// Takes the first paper that matches the ticket's size within one point, either way round: a
// ticket of 792 by 612 finds a paper of 612 by 792. When none matches, the selection stays where
// it was. Signals are not blocked here, so changed goes out if an index moves.
void PaperChooser::selectFromTicket(const PrintTicket& ticket) {
    const auto s = ticket.paperSize;
    for (std::size_t i = 0; i < papers_.size(); ++i) {
        const auto& p = papers_[i].size;
        const bool same = std::abs(p.width - s.width) <= 1 && std::abs(p.height - s.height) <= 1;
        const bool turned = std::abs(p.width - s.height) <= 1 && std::abs(p.height - s.width) <= 1;
        if (same || turned) {
            paper_->setCurrentIndex(static_cast<int>(i));
            break;
        }
    }
    orientation_->setCurrentIndex(ticket.orientation == PrintTicket::Orientation::landscape ? 1 : 0);
}

// Hides the label together with the box. A hidden row keeps its selection, and applyToTicket still
// writes it.
void PaperChooser::setShowsPaperSize(bool shows) { form_->setRowVisible(paper_, shows); }
void PaperChooser::setShowsOrientation(bool shows) { form_->setRowVisible(orientation_, shows); }

// Writes the selected paper and orientation into the ticket and leaves its other settings alone.
void PaperChooser::applyToTicket(PrintTicket& ticket) const {
    const int i = paper_->currentIndex();
    if (i >= 0 && i < static_cast<int>(papers_.size())) {
        const PaperChoice& p = papers_[i];
        // The size and bounds below are written as the paper lists them, so the ticket is marked
        // portrait first. setOrientation then starts from a flag that fits them, even if the
        // ticket came in as landscape.
        ticket.orientation = PrintTicket::Orientation::portrait;
        ticket.paperName = p.displayName;
        ticket.paperSize = p.size;
        ticket.imageableBounds = p.imageableBounds;
        // The paper's keyword goes under the name that suits its source: "media" for the media
        // database, "PageSize" otherwise.
        ticket.settings[p.fromMediaDatabase ? "media" : "PageSize"] = p.keyword;
        // A size left from another printer would be sent beside this one.
        ticket.settings.erase(p.fromMediaDatabase ? "PageSize" : "media");
    }
    const auto orientation =
        orientation_->currentIndex() == 1 ? PrintTicket::Orientation::landscape : PrintTicket::Orientation::portrait;
    // With no paper selected the size was not rewritten, so only the flag is set and the ticket's
    // own size and bounds stay as they are.
    if (i >= 0 && i < static_cast<int>(papers_.size()))
        ticket.setOrientation(orientation);
    else
        ticket.orientation = orientation;
}

std::string PaperChooser::paperText() const {
    const int i = paper_->currentIndex();
    return i >= 0 && i < static_cast<int>(papers_.size()) ? papers_[i].displayName : std::string();
}
std::string PaperChooser::orientationText() const { return fromQString(orientation_->currentText()); }

// ---------------------------------------------------------------- panel

struct PrintPanel::OptionControl {
    // A copy, because the parsed PPD lives only as long as loadPrinter runs. Rows of the combo box
    // or list follow the order of option.choices, so a row number is also an index into it.
    PpdDocument::Option option;
    QComboBox* combo = nullptr;
    QCheckBox* check = nullptr;
    QListWidget* list = nullptr;
    // loadPrinter sets exactly one of the three pointers, according to the option's kind.
    QWidget* widget() const {
        return combo ? static_cast<QWidget*>(combo) : check ? static_cast<QWidget*>(check) : list;
    }
    // The value for the ticket. Selected rows of a list are joined by blanks, so picking the first
    // and third of A, B and C gives "A C", and picking nothing gives "None". A combo box must have
    // a current row, which holds because loadPrinter skips options without choices.
    std::string keyword() const {
        if (combo) return option.choices[combo->currentIndex()].keyword;
        if (check) return check->isChecked() ? "True" : "False";
        std::string joined;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected()) joined += (joined.empty() ? "" : " ") + option.choices[i].keyword;
        return joined.empty() ? "None" : joined;
    }
    // The same state in words for the summary: choice texts instead of keywords, and commas
    // between several picks.
    std::string text() const {
        if (combo) return option.choices[combo->currentIndex()].text;
        if (check) return check->isChecked() ? "On" : "Off";
        std::string joined;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected()) joined += (joined.empty() ? "" : ", ") + option.choices[i].text;
        return joined.empty() ? "None" : joined;
    }
};

PrintPanel::PrintPanel(PrintTicket ticket, PrintPanelOptions options, std::vector<PrintPanelAccessory*> accessories,
                       PrintView* view, QWidget* parent, const std::string& defaultButtonTitle)
    : QDialog(parent),
      ticket_(std::move(ticket)),
      options_(options),
      accessories_(std::move(accessories)),
      view_(view) {
    setWindowTitle(QStringLiteral("Print"));
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    // The tabs come before the buttons because buildButtons looks at queues_, which the General
    // tab fills.
    buildGeneralTab();
    buildFeaturesAndSummaryTabs();
    buildButtons(layout, defaultButtonTitle);

    // Connected only after all tabs exist: filling the printer box moves its index, and
    // loadPrinter needs features_ and the summary label to be there.
    connect(printer_, &QComboBox::currentIndexChanged, this, [this] { loadPrinter(); });
    connect(copies_, &QSpinBox::valueChanged, this, [this] { updateSummary(); });
    connect(paper_, &PaperChooser::changed, this, [this] {
        updateSummary();
        updatePreview();
    });
    // An accessory does not tell the panel about its changes, so its lines are read afresh
    // whenever the user turns to another tab.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { updateSummary(); });
    // The first printer was selected before the signal was connected, so its papers and options
    // are loaded by hand.
    loadPrinter();
    updatePreview();
    resize(640, 460);
}

void PrintPanel::buildGeneralTab() {
    auto* general = new QWidget;
    auto* generalLayout = new QHBoxLayout(general);
    auto* form = new QFormLayout;
    printer_ = new QComboBox;
    const auto destinations = CupsPrinters::current()->destinations();
    // The box shows display names while queues_ keeps the queue names in the same order; the
    // current row picks the queue.
    for (const auto& d : destinations) {
        printer_->addItem(toQString(d.displayName));
        queues_.push_back(d.name);
    }
    // The ticket's printer is preferred, then the default destination, then the first in the list.
    // A ticket naming a queue that is no longer there falls through to the default.
    int selected = -1;
    if (ticket_.printerName)
        for (std::size_t i = 0; i < queues_.size(); ++i)
            if (queues_[i] == *ticket_.printerName) selected = static_cast<int>(i);
    if (selected < 0)
        if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr)) {
            for (std::size_t i = 0; i < queues_.size(); ++i)
                if (queues_[i] == dest->name) selected = static_cast<int>(i);
            cupsFreeDests(1, dest);
        }
    // In an empty box row 0 does not exist and the index stays at -1, which is why later readers
    // check the range.
    printer_->setCurrentIndex(std::max(0, selected));
    form->addRow(QStringLiteral("Printer:"), printer_);
    copies_ = new QSpinBox;
    copies_->setRange(1, 999);
    // Text that is not a number reads as 0, and the spin box brings it into its range, so it
    // becomes 1 copy.
    if (auto it = ticket_.settings.find("copies"); it != ticket_.settings.end())
        copies_->setValue(std::atoi(it->second.c_str()));
    form->addRow(QStringLiteral("Copies:"), copies_);
    paper_ = new PaperChooser;
    paper_->setShowsPaperSize(options_.showsPaperSize);
    paper_->setShowsOrientation(options_.showsOrientation);
    paper_->setVisible(options_.showsPaperSize || options_.showsOrientation);
    form->addRow(paper_);
    generalLayout->addLayout(form, 1);
    // Without a view to draw there is no preview label, and updatePreview returns early.
    if (options_.showsPreview && view_) {
        preview_ = new QLabel;
        preview_->setFixedSize(300, 300);
        preview_->setAlignment(Qt::AlignCenter);
        preview_->setStyleSheet(QStringLiteral("background: #808080;"));
        generalLayout->addWidget(preview_);
    }
    tabs_->addTab(general, QStringLiteral("General"));
}

void PrintPanel::buildFeaturesAndSummaryTabs() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    features_ = new QWidget;
    // Giving the layout its widget as parent installs it there; loadPrinter fetches it back
    // through features_->layout().
    new QVBoxLayout(features_);
    scroll->setWidget(features_);
    tabs_->addTab(scroll, QStringLiteral("Printer Features"));

    // addTab makes the accessory's view a child of the tabs for as long as the panel lives.
    for (PrintPanelAccessory* accessory : accessories_)
        tabs_->addTab(accessory->accessoryView(), toQString(accessory->title()));

    summary_ = new QLabel;
    summary_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    summary_->setWordWrap(true);
    // Option and printer names come from outside; as plain text, a "<" in them is shown and not
    // read as markup.
    summary_->setTextFormat(Qt::PlainText);
    auto* summaryScroll = new QScrollArea;
    summaryScroll->setWidgetResizable(true);
    summaryScroll->setWidget(summary_);
    tabs_->addTab(summaryScroll, QStringLiteral("Summary"));
}

void PrintPanel::buildButtons(QVBoxLayout* layout, const std::string& defaultButtonTitle) {
    auto* buttons = new QDialogButtonBox;
    // Without autoDefault, Cancel does not take over the Enter key when it gets the focus, so
    // Enter stays with the print button.
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setAutoDefault(false);
    QPushButton* print = buttons->addButton(toQString(defaultButtonTitle), QDialogButtonBox::AcceptRole);
    print->setDefault(true);
    printButton_ = print;
    // An empty list because the server is down says so, not that there are no printers.
    if (queues_.empty() && !CupsPrinters::current()->printSystemAnswers()) {
        printer_->setPlaceholderText(QStringLiteral("The print system is not running."));
        print->setEnabled(false);
        print->setToolTip(QStringLiteral("The print system is not running."));
    }
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

PrintPanel::~PrintPanel() {
    // Runs before the base class deletes the child widgets. Taking the views out of the tabs first
    // leaves them to their accessories, which can then be shown in another panel.
    for (PrintPanelAccessory* accessory : accessories_)
        if (QWidget* v = accessory->accessoryView()) v->setParent(nullptr);
}

// Rebuilds everything that depends on the printer. Values are taken from ticket_, which the
// controls never write to, so choices made for the previous printer are dropped, paper included.
void PrintPanel::loadPrinter() {
    // Cleared before the widgets are deleted: selectFromTicket below can emit changed, and the
    // summary would then read controls that no longer exist.
    controls_.clear();
    QLayout* layout = features_->layout();
    // A layout item does not own its widget, so both are deleted. Deleting a group box takes its
    // option controls along; the stretch at the end has no widget, and deleting null does nothing.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int i = printer_->currentIndex();
    // With no printer the name is empty: there are then no papers and no PPD, and the page shows
    // only the line about missing options.
    const std::string queue = i >= 0 && i < static_cast<int>(queues_.size()) ? queues_[i] : std::string();
    paper_->setPapers(queue.empty() ? std::vector<PaperChoice>{} : printerPapers(queue));
    paper_->selectFromTicket(ticket_);
    std::optional<PpdDocument> ppd;
    if (!queue.empty())
        if (auto text = PpdSource::current()->ppdBytes(queue)) ppd = PpdDocument::parse(*text);
    std::vector<QFormLayout*> forms;
    if (ppd) {
        for (const auto& group : ppd->optionGroups()) {
            QGroupBox* box = nullptr;
            QFormLayout* form = nullptr;
            for (const auto& option : group.options) {
                // Paper is chosen in the General tab, and a second control for it could contradict
                // that one. An option without choices would leave a combo box with no row to read.
                if (option.keyword == "PageSize" || option.keyword == "PageRegion" || option.choices.empty()) continue;
                // The box is made for the first option that is shown, so a group whose options are
                // all skipped leaves no empty frame.
                if (!box) {
                    box = new QGroupBox(toQString(group.text));
                    form = new QFormLayout(box);
                    forms.push_back(form);
                    layout->addWidget(box);
                }
                auto control = std::make_shared<OptionControl>();
                control->option = option;
                const auto it = ticket_.settings.find(option.keyword);
                // A ticket set up for another printer may hold a value this one does not know;
                // such a value gives way to the PPD's default.
                auto isChoice = [&](const std::string& k) {
                    return std::any_of(option.choices.begin(), option.choices.end(),
                                       [&](const auto& c) { return c.keyword == k; });
                };
                // A PickMany value names its choices separated by blanks.
                auto isChosen = [&](const std::string& value) {
                    if (option.kind != PpdDocument::Option::Kind::pickMany) return isChoice(value);
                    const auto words = splitOnBlanks(value);
                    // The check for no words is needed because all_of is true for an empty range.
                    // One unknown word rejects the whole value: "A X" with only A on offer gives
                    // the default, not A alone.
                    return !words.empty() && std::all_of(words.begin(), words.end(), isChoice);
                };
                const std::string chosen =
                    it != ticket_.settings.end() && isChosen(it->second) ? it->second : option.defaultChoice;
                // In each case the widget is filled before its signal is connected, so setting the
                // starting state does not refresh the summary row by row.
                switch (option.kind) {
                case PpdDocument::Option::Kind::boolean:
                    control->check = new QCheckBox(toQString(option.text));
                    control->check->setChecked(chosen == "True");
                    form->addRow(control->check);
                    connect(control->check, &QCheckBox::toggled, this, [this] { updateSummary(); });
                    break;
                case PpdDocument::Option::Kind::pickMany:
                    control->list = new QListWidget;
                    control->list->setSelectionMode(QAbstractItemView::MultiSelection);
                    for (const auto& c : option.choices) {
                        const auto words = splitOnBlanks(chosen);
                        control->list->addItem(toQString(c.text));
                        control->list->item(control->list->count() - 1)
                            ->setSelected(std::find(words.begin(), words.end(), c.keyword) != words.end());
                    }
                    form->addRow(toQString(option.text + ":"), control->list);
                    connect(control->list, &QListWidget::itemSelectionChanged, this, [this] { updateSummary(); });
                    break;
                case PpdDocument::Option::Kind::pickOne:
                    control->combo = new QComboBox;
                    for (const auto& c : option.choices) control->combo->addItem(toQString(c.text));
                    // Adding the first choice has already selected row 0, so that one stays when
                    // no keyword equals the chosen value.
                    for (std::size_t k = 0; k < option.choices.size(); ++k)
                        if (option.choices[k].keyword == chosen) control->combo->setCurrentIndex(static_cast<int>(k));
                    form->addRow(toQString(option.text + ":"), control->combo);
                    connect(control->combo, &QComboBox::currentIndexChanged, this, [this] { updateSummary(); });
                    break;
                }
                // The PPD keyword as object name lets the widget be found by it among the panel's
                // children.
                control->widget()->setObjectName(toQString(option.keyword));
                controls_.push_back(control);
            }
        }
    }
    // The groups' labels share one width, so their controls line up down the page.
    std::vector<QWidget*> labels;
    int labelWidth = 0;
    // Each group has a form of its own and would otherwise size its label column alone. Check box
    // rows span the form without a label and are passed over.
    for (QFormLayout* form : forms)
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget()) {
                labels.push_back(item->widget());
                labelWidth = std::max(labelWidth, item->widget()->sizeHint().width());
            }
    for (QWidget* label : labels) label->setMinimumWidth(labelWidth);
    if (controls_.empty()) layout->addWidget(new QLabel(QStringLiteral("This printer has no options of its own.")));
    // Takes up the spare height below the groups, so they stay together at the top.
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    // The controls were filled before they could report, so the summary is brought up to date
    // here.
    updateSummary();
}

// Finds the control shown for a PPD keyword of the current printer, or null. The pointer is good
// only until loadPrinter runs again.
QWidget* PrintPanel::optionControl(const std::string& keyword) const {
    for (const auto& c : controls_)
        if (c->option.keyword == keyword) return c->widget();
    return nullptr;
}

// Reads the controls as they stand now, in the order of the tabs: general choices, printer
// options, then the accessories' own items.
std::vector<std::pair<std::string, std::string>> PrintPanel::summaryLines() const {
    std::vector<std::pair<std::string, std::string>> lines;
    lines.emplace_back("Printer", fromQString(printer_->currentText()));
    lines.emplace_back("Copies", std::to_string(copies_->value()));
    lines.emplace_back("Paper Size", paper_->paperText());
    lines.emplace_back("Orientation", paper_->orientationText());
    for (const auto& c : controls_) lines.emplace_back(c->option.text, c->text());
    for (PrintPanelAccessory* accessory : accessories_)
        for (const auto& item : accessory->localizedSummaryItems()) lines.push_back(item);
    return lines;
}

void PrintPanel::updateSummary() {
    QString text;
    for (const auto& [name, value] : summaryLines())
        text += toQString(name) + QStringLiteral(": ") + toQString(value) + '\n';
    summary_->setText(text.trimmed());
}

namespace {

// Draws a view's page into a small picture: each image scaled into its place, y upward.
class ThumbnailContext : public PrintGraphicsContext {
public:
    ThumbnailContext(QPainter& painter, double scale, double height)
        : painter_(painter), scale_(scale), height_(height) {}
    void setImageInterpolation(ImageInterpolation i) override { smooth_ = i == ImageInterpolation::high; }
    void drawImage(const PrintImage& image, Rect r) override {
        // Edges rounded, not sizes truncated: images that meet on the page meet in the picture.
        const int left = static_cast<int>(std::lround(r.x * scale_));
        // Page y grows upward and picture y downward, so the top comes from the image's upper
        // edge: on a page 200 high, an image from 150 to 200 starts at row 0.
        const int top = static_cast<int>(std::lround((height_ - r.y - r.height) * scale_));
        // An image narrower than a pixel still gets one, so it does not vanish, and the divisions
        // below never meet zero.
        const int w = std::max(1, static_cast<int>(std::lround((r.x + r.width) * scale_)) - left);
        const int h = std::max(1, static_cast<int>(std::lround((height_ - r.y) * scale_)) - top);
        QImage thumb(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            // Each picture row takes one source row without averaging: with 1000 rows shown in
            // 100, row 99 reads source row 990.
            const int sy = std::min(image.rowCount - 1, y * image.rowCount / h);
            const std::uint8_t* row = image.row(sy);
            auto* out = reinterpret_cast<QRgb*>(thumb.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int sx = std::min(image.width - 1, x * image.width / w);
                int v[3];
                for (int c = 0; c < 3; ++c) {
                    // A grey image has one channel, which serves red, green and blue alike.
                    const int channel = image.channels == 1 ? 0 : c;
                    const std::size_t i = static_cast<std::size_t>(sx) * image.channels + channel;
                    // The picture has 8 bits a channel, so a 16-bit sample gives its high byte:
                    // 0x80FF becomes 0x80.
                    v[c] = image.bitsPerComponent == 16 ? reinterpret_cast<const std::uint16_t*>(row)[i] >> 8 : row[i];
                    if (image.channels == 4) {
                        const std::size_t a = static_cast<std::size_t>(sx) * 4 + 3;
                        const int alpha =
                            image.bitsPerComponent == 16 ? reinterpret_cast<const std::uint16_t*>(row)[a] >> 8 : row[a];
                        // Lays the pixel over white, taking its colour as already multiplied by
                        // alpha: 100 with alpha 128 gives 227, and a fully clear 0 gives 255. The
                        // limit catches colours larger than their alpha allows.
                        v[c] = std::min(255, v[c] + 255 - alpha);
                    }
                }
                out[x] = qRgb(v[0], v[1], v[2]);
            }
        }
        painter_.drawImage(QPoint(left, top), thumb);
    }

private:
    QPainter& painter_;
    double scale_;
    double height_;
    bool smooth_ = true;
};

}  // namespace

// Draws the view again through a recorder and replays the result, scaled down, in the middle of
// the selected paper.
void PrintPanel::updatePreview() {
    if (!preview_ || !view_) return;
    // The chooser's state goes into a copy, so a look at another paper does not alter the ticket
    // the panel started from.
    PrintTicket t = ticket_;
    paper_->applyToTicket(t);
    const PrintTicket::Rect b = view_->bounds();
    // At least one point each way, so a ticket without a size cannot cause a division by zero in
    // the scale.
    const double pw = std::max(1.0, t.paperSize.width), ph = std::max(1.0, t.paperSize.height);
    // The longer side becomes 290 pixels, leaving a small margin in the 300-pixel label. Paper of
    // 612 by 792 gets a scale of about 0.366 and a width of about 224.
    const double scale = 290.0 / std::max(pw, ph);
    QImage page(static_cast<int>(pw * scale), static_cast<int>(ph * scale), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        PageRecorder recorder(b);
        {
            // The scope ends before the recorder is read, so the drawing is complete by then and
            // the recorder is no longer the current context.
            PrintGraphicsContext::Scope scope(&recorder);
            view_->drawRect(b);
        }
        // The painter must be gone before the image is turned into a pixmap; the enclosing block
        // sees to that.
        QPainter painter(&page);
        // Centres the view on the paper, moved by whole pixels so the rounded image edges stay on
        // the pixel grid. A view larger than the paper gets a negative offset and is cut at the
        // picture's edge.
        painter.translate(std::round((pw - b.width) / 2 * scale), std::round((ph - b.height) / 2 * scale));
        ThumbnailContext context(painter, scale, b.height);
        // A sheet drawn in bands is shown as the one image it is.
        for (const RecordedDraw& draw : joinedDraws(recorder.page())) {
            context.setImageInterpolation(draw.interpolation);
            context.drawImage(draw.image, draw.destination);
        }
    }
    preview_->setPixmap(QPixmap::fromImage(page));
}

// Builds the result from the starting ticket and the controls. Settings that have no control here
// are carried over unchanged.
PrintTicket PrintPanel::chosenTicket() const {
    PrintTicket t = ticket_;
    const int i = printer_->currentIndex();
    // With no printer in the list, the ticket keeps the name and type it came with.
    if (i >= 0 && i < static_cast<int>(queues_.size())) {
        t.printerName = queues_[i];
        if (auto d = CupsPrinters::current()->find(queues_[i])) t.printerType = d->makeAndModel;
    }
    paper_->applyToTicket(t);
    // Each shown option is written, even one left at its default, so a value this printer did not
    // recognise is replaced.
    for (const auto& c : controls_) t.settings[c->option.keyword] = c->keyword();
    t.settings["copies"] = std::to_string(copies_->value());
    return t;
}

bool QtPrintPanelService::runPrintPanel(PrintTicket& ticket, const PrintPanelOptions& options,
                                        const std::vector<PrintPanelAccessory*>& accessories, PrintView* view,
                                        QWidget* parent) {
    // The panel gets its own copy, so after Cancel the caller's ticket is as it was.
    PrintPanel panel(ticket, options, accessories, view, parent);
    if (panel.exec() != QDialog::Accepted) return false;
    ticket = panel.chosenTicket();
    return true;
}

bool QtPrintPanelService::runSettingsPanel(PrintTicket& ticket, const PrintPanelOptions& options,
                                           const std::vector<PrintPanelAccessory*>& accessories,
                                           const std::string& defaultButtonTitle, QWidget* parent) {
    // No view is passed, so this panel has no preview even if the options ask for one. The caller
    // names the accept button.
    PrintPanel panel(ticket, options, accessories, nullptr, parent, defaultButtonTitle);
    if (panel.exec() != QDialog::Accepted) return false;
    ticket = panel.chosenTicket();
    return true;
}

// ---------------------------------------------------------------- page setup

PageSetupDialog::PageSetupDialog(const PrintTicket& ticket, QWidget* parent) : QDialog(parent), ticket_(ticket) {
    setWindowTitle(QStringLiteral("Page Setup"));
    auto* layout = new QVBoxLayout(this);
    paper_ = new PaperChooser(this);
    // Papers come from the ticket's own printer, since this dialog offers no printer to choose.
    // The list is filled first because selectFromTicket searches it.
    paper_->setPapers(printerPapers(ticket.printerName.value_or("")));
    paper_->selectFromTicket(ticket);
    layout->addWidget(paper_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

PrintTicket PageSetupDialog::chosenTicket() const {
    PrintTicket t = ticket_;
    // Only paper and orientation change; printer, copies and options pass through as they were.
    paper_->applyToTicket(t);
    return t;
}

bool QtPrintPanelService::runPageSetup(PrintTicket& ticket, QWidget* parent) {
    PageSetupDialog dialog(ticket, parent);
    // As with the print panel, the caller's ticket is written only after OK.
    if (dialog.exec() != QDialog::Accepted) return false;
    ticket = dialog.chosenTicket();
    return true;
}

}  // namespace palomir
