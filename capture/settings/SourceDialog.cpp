/*
 * Builds a dialog whose controls act on the running device at once. The constructor makes the mode
 * box, then the controls, which come either from the V4L2 node or, failing that, from the
 * element's colour balance; m_v4l2 being null or not tells the later methods which of the two is
 * in use. Each edit is written to the device, read back and shown, so the widgets follow what the
 * device accepted. A new mode is only recorded in the box, for the caller to read through
 * chosenMode().
 */
#include "capture/settings/SourceDialog.h"

#include "capture/settings/ControlSlider.h"
#include "capture/settings/V4l2ControlEditor.h"
#include "capture/settings/V4l2Controls.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The element itself when it has a colour balance, else the first child that has one.
GstRef<GstColorBalance> findColorBalance(GstElement* element) {
    if (!element) {
        return {};
    }
    if (GST_IS_COLOR_BALANCE(element)) {
        // The element is borrowed from the caller, so the result takes a reference of its own.
        return GstRef<GstColorBalance>::share(GST_COLOR_BALANCE(element));
    }
    if (GST_IS_BIN(element)) {
        // gst_bin_get_by_interface() searches nested bins too and returns a reference the caller
        // owns, which is why it is adopted here and not shared. It returns null when no child
        // matches.
        return GstRef<GstColorBalance>::adopt(
            GST_COLOR_BALANCE(gst_bin_get_by_interface(GST_BIN(element), GST_TYPE_COLOR_BALANCE)));
    }
    return {};
}

QList<GstRef<GstColorBalanceChannel>> channelsOf(const GstRef<GstColorBalance>& balance) {
    QList<GstRef<GstColorBalanceChannel>> channels;
    if (!balance) {
        return channels;
    }
    // The list belongs to the colour balance and must not be freed here; each channel kept gets
    // its own reference.
    for (const GList* item = gst_color_balance_list_channels(balance.get()); item;
         item = item->next) {
        channels.append(
            GstRef<GstColorBalanceChannel>::share(GST_COLOR_BALANCE_CHANNEL(item->data)));
    }
    return channels;
}

// "BRIGHTNESS" reads as "Brightness"; labels in mixed case stay as the device wrote them.
QString channelTitle(const GstColorBalanceChannel* channel) {
    const QString label = QString::fromUtf8(channel->label);
    // "White Balance" differs from "WHITE BALANCE" and is returned as it is; "WHITE BALANCE"
    // becomes "White balance".
    if (label != label.toUpper()) {
        return label;
    }
    return label.left(1) + label.mid(1).toLower();
}

// A colour balance names no default; the middle of the range is neutral for the software
// balance and for most drivers.
int midpoint(const GstColorBalanceChannel* channel) {
    // For -100 to 100 this gives -100 + 200 / 2 = 0; for 0 to 255 it gives 127, as the division
    // drops the half.
    return channel->min_value + (channel->max_value - channel->min_value) / 2;
}

} // namespace

SourceDialog::SourceDialog(const QString& deviceName, GstElement* source, const QString& v4l2Node,
                           const QList<CaptureMode>& modes, const CaptureMode& current,
                           QWidget* parent, V4l2Device* device)
    : QDialog(parent), m_modes(modes), m_current(current) {
    setWindowTitle(deviceName);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createModes());
    // Must run before the rest of the constructor: it sets m_nodeError, shown below, and m_v4l2 or
    // m_channels, which decide whether Defaults is enabled.
    layout->addWidget(createControls(source, v4l2Node, device), 1);
    // What the camera refused, in its own words; hidden while it has refused nothing.
    m_refused = new QLabel(this);
    m_refused->setObjectName(QStringLiteral("refusedLabel"));
    m_refused->setWordWrap(true);
    layout->addWidget(m_refused);
    // An error from the node is shown even when the dialog has fallen back to the colour balance.
    showRefused(m_nodeError.isEmpty() ? QStringList() : QStringList{m_nodeError});

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* defaults = buttons->addButton(tr("Defaults"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("defaultsButton"));
    defaults->setEnabled(m_v4l2 || !m_channels.isEmpty());
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(defaults, &QPushButton::clicked, this, &SourceDialog::restoreDefaults);
    // Settings apply as they change, so closing keeps them.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// Defined here because the header only declares V4l2Controls, and unique_ptr needs the complete
// type to delete it.
SourceDialog::~SourceDialog() = default;

bool SourceDialog::hasControls(GstElement* source, const QString& v4l2Node, V4l2Device* device) {
    if (!v4l2Node.isEmpty()) {
        // Opened just for this check; the node is closed again at the end of the block. The order,
        // node first and then colour balance, matches createControls().
        V4l2Controls controls(v4l2Node, device);
        if (controls.isOpen() && !controls.controls().isEmpty()) {
            return true;
        }
    }
    const GstRef<GstColorBalance> balance = findColorBalance(source);
    return balance && gst_color_balance_list_channels(balance.get()) != nullptr;
}

bool SourceDialog::hasContent(GstElement* source, const QString& v4l2Node,
                              const QList<CaptureMode>& modes, V4l2Device* device) {
    // A single mode is no choice. With two or more, the node is not opened at all.
    return modes.size() > 1 || hasControls(source, v4l2Node, device);
}

CaptureMode SourceDialog::chosenMode() const {
    // Rows follow m_modes. Unlike FormatDialog, the result does not depend on how the dialog was
    // closed. The row is -1 when the current mode was not in the list and nothing was picked.
    const int row = m_modeBox->currentIndex();
    return row >= 0 ? m_modes.at(row) : m_current;
}

QWidget* SourceDialog::createModes() {
    auto* box = new QWidget(this);
    auto* form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    m_modeBox = new QComboBox(box);
    m_modeBox->setObjectName(QStringLiteral("modeBox"));
    for (const CaptureMode& mode : m_modes) {
        m_modeBox->addItem(mode.label());
    }
    // A combo box selects its first item by itself; an index of -1 clears that, so an unlisted
    // current mode is not mistaken for the first one.
    m_modeBox->setCurrentIndex(m_modes.indexOf(m_current));
    m_modeBox->setEnabled(!m_modes.isEmpty());
    form->addRow(tr("Picture:"), m_modeBox);
    return box;
}

QWidget* SourceDialog::createControls(GstElement* source, const QString& v4l2Node,
                                      V4l2Device* device) {
    // The V4L2 node and the element's colour balance reach the same controls; the node's list
    // is the complete one, so it wins whenever it can be read.
    if (!v4l2Node.isEmpty()) {
        m_v4l2 = std::make_unique<V4l2Controls>(v4l2Node, device);
        // Copied before the reset below, which destroys the object holding the text.
        m_nodeError = m_v4l2->errorString();
        if (!m_v4l2->isOpen() || m_v4l2->controls().isEmpty()) {
            m_v4l2.reset();
        }
    }
    if (!m_v4l2) {
        m_balance = findColorBalance(source);
        m_channels = channelsOf(m_balance);
    }
    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(area);
    auto* form = new QFormLayout(page);
    if (m_v4l2) {
        addV4l2Controls(form);
    } else if (!m_channels.isEmpty()) {
        addColorBalance(form);
    } else {
        form->addRow(new QLabel(tr("This device has no adjustable settings."), page));
    }
    // Set once the page has its layout and rows; the area takes ownership of the page.
    area->setWidget(page);
    return area;
}

void SourceDialog::addV4l2Controls(QFormLayout* form) {
    for (const V4l2Control& control : m_v4l2->controls()) {
        auto* editor = new V4l2ControlEditor(control, form->parentWidget());
        connect(editor, &V4l2ControlEditor::edited, this, &SourceDialog::applyV4l2);
        m_editors.append(editor);
        if (control.type == V4l2Control::Type::Button) {
            // A button carries its name on its face, so the row label stays empty.
            form->addRow(QString(), editor);
        } else {
            form->addRow(control.name + QLatin1Char(':'), editor);
        }
    }
}

void SourceDialog::addColorBalance(QFormLayout* form) {
    for (int i = 0; i < m_channels.size(); ++i) {
        GstColorBalanceChannel* channel = m_channels.at(i).get();
        auto* slider = new ControlSlider(form->parentWidget());
        slider->setObjectName(QString::fromUtf8(channel->label));
        // The range comes first: both widgets start at 0 to 99, so a value of 128 set earlier
        // would be cut to 99.
        slider->setRange(channel->min_value, channel->max_value);
        slider->setValue(gst_color_balance_get_value(m_balance.get(), channel));
        // The index i addresses both m_channels and m_channelSliders, so sliders must be appended
        // in channel order.
        connect(slider, &ControlSlider::edited, this, [this, i](int v) { applyChannel(i, v); });
        m_channelSliders.append(slider);
        form->addRow(channelTitle(channel) + QLatin1Char(':'), slider);
    }
}

void SourceDialog::applyV4l2(quint32 id, qint32 value) {
    if (m_v4l2->setValue(id, value)) {
        // A successful write clears the message of an earlier refusal.
        showRefused({});
    } else {
        showRefused({m_v4l2->errorString()});
    }
    // Runs after a refusal too, so the editor goes back to the value last read. It covers all
    // editors because one switch can change the value or the inactive state of other controls.
    showV4l2Values();
}

void SourceDialog::applyChannel(int channel, int value) {
    GstColorBalanceChannel* balanced = m_channels.at(channel).get();
    gst_color_balance_set_value(m_balance.get(), balanced, value);
    // The device may settle on another value than the one asked for, so the slider shows what is
    // read back. setValue() emits no edited(), so this does not loop.
    m_channelSliders.at(channel)->setValue(gst_color_balance_get_value(m_balance.get(), balanced));
}

void SourceDialog::showV4l2Values() {
    for (V4l2ControlEditor* editor : m_editors) {
        // Looked up by id each time, because a refresh replaces the whole control list and
        // pointers into it would dangle. A control that is gone from the new list leaves its
        // editor disabled.
        const V4l2Control* control = m_v4l2->control(editor->controlId());
        if (control) {
            editor->display(*control);
        } else {
            editor->setEnabled(false);
        }
    }
}

void SourceDialog::restoreDefaults() {
    if (m_v4l2) {
        // Returns the names of the controls that refused their default; with Gamma and Sharpness
        // the message ends in "Gamma, Sharpness."
        const QStringList refused = m_v4l2->resetToDefaults();
        showRefused(refused.isEmpty() ? QStringList()
                                      : QStringList{tr("The camera kept its own value for: %1.")
                                                        .arg(refused.join(QStringLiteral(", ")))});
        showV4l2Values();
        return;
    }
    for (int i = 0; i < m_channels.size(); ++i) {
        // Goes through applyChannel(), so each slider ends on the value the device reports.
        applyChannel(i, midpoint(m_channels.at(i).get()));
    }
}

void SourceDialog::showRefused(const QStringList& lines) {
    m_refused->setText(lines.join(QLatin1Char('\n')));
    // Hiding the label explicitly keeps it hidden when the dialog itself is shown.
    m_refused->setVisible(!lines.isEmpty());
}
