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

// The element itself when it has a colour balance, else the first child that has one; a new
// reference or null.
GstColorBalance* findColorBalance(GstElement* element) {
    if (!element)
        return nullptr;
    if (GST_IS_COLOR_BALANCE(element))
        return GST_COLOR_BALANCE(gst_object_ref(element));
    if (GST_IS_BIN(element))
        if (GstElement* child = gst_bin_get_by_interface(GST_BIN(element), GST_TYPE_COLOR_BALANCE))
            return GST_COLOR_BALANCE(child);
    return nullptr;
}

QList<GstColorBalanceChannel*> channelsOf(GstColorBalance* balance) {
    QList<GstColorBalanceChannel*> channels;
    if (!balance)
        return channels;
    for (const GList* item = gst_color_balance_list_channels(balance); item; item = item->next)
        channels.append(GST_COLOR_BALANCE_CHANNEL(g_object_ref(item->data)));
    return channels;
}

// "BRIGHTNESS" reads as "Brightness"; labels in mixed case stay as the device wrote them.
QString channelTitle(const GstColorBalanceChannel* channel) {
    const QString label = QString::fromUtf8(channel->label);
    if (label != label.toUpper())
        return label;
    return label.left(1) + label.mid(1).toLower();
}

// A colour balance names no default; the middle of the range is neutral for the software
// balance and for most drivers.
int midpoint(const GstColorBalanceChannel* channel) {
    return channel->min_value + (channel->max_value - channel->min_value) / 2;
}

} // namespace

SourceDialog::SourceDialog(const QString& deviceName, GstElement* source, const QString& v4l2Node,
                           const QList<CaptureMode>& modes, const CaptureMode& current,
                           QWidget* parent, V4l2Device* device)
    : QDialog(parent), modes_(modes), current_(current) {
    setWindowTitle(deviceName);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(createModes());
    layout->addWidget(createControls(source, v4l2Node, device), 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* defaults = buttons->addButton(tr("Defaults"), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("defaultsButton"));
    defaults->setEnabled(v4l2_ || !channels_.isEmpty());
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(defaults, &QPushButton::clicked, this, &SourceDialog::restoreDefaults);
    // Settings apply as they change, so closing keeps them.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    layout->addWidget(buttons);
}

SourceDialog::~SourceDialog() {
    for (GstColorBalanceChannel* channel : channels_)
        g_object_unref(channel);
    if (balance_)
        gst_object_unref(balance_);
}

bool SourceDialog::hasControls(GstElement* source, const QString& v4l2Node, V4l2Device* device) {
    if (!v4l2Node.isEmpty()) {
        V4l2Controls controls(v4l2Node, device);
        if (controls.isOpen() && !controls.controls().isEmpty())
            return true;
    }
    GstColorBalance* balance = findColorBalance(source);
    if (!balance)
        return false;
    const bool any = gst_color_balance_list_channels(balance) != nullptr;
    gst_object_unref(balance);
    return any;
}

CaptureMode SourceDialog::chosenMode() const {
    const int row = modeBox_->currentIndex();
    return row >= 0 ? modes_.at(row) : current_;
}

QWidget* SourceDialog::createModes() {
    auto* box = new QWidget(this);
    auto* form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    modeBox_ = new QComboBox(box);
    modeBox_->setObjectName(QStringLiteral("modeBox"));
    for (const CaptureMode& mode : modes_)
        modeBox_->addItem(mode.label());
    modeBox_->setCurrentIndex(modes_.indexOf(current_));
    modeBox_->setEnabled(!modes_.isEmpty());
    form->addRow(tr("Picture:"), modeBox_);
    return box;
}

QWidget* SourceDialog::createControls(GstElement* source, const QString& v4l2Node,
                                      V4l2Device* device) {
    // The V4L2 node and the element's colour balance reach the same controls; the node's list
    // is the complete one, so it wins whenever it can be read.
    if (!v4l2Node.isEmpty()) {
        v4l2_ = std::make_unique<V4l2Controls>(v4l2Node, device);
        if (!v4l2_->isOpen() || v4l2_->controls().isEmpty())
            v4l2_.reset();
    }
    if (!v4l2_) {
        balance_ = findColorBalance(source);
        channels_ = channelsOf(balance_);
    }
    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(area);
    auto* form = new QFormLayout(page);
    if (v4l2_)
        addV4l2Controls(form);
    else if (!channels_.isEmpty())
        addColorBalance(form);
    else
        form->addRow(new QLabel(tr("This device has no adjustable settings."), page));
    area->setWidget(page);
    return area;
}

void SourceDialog::addV4l2Controls(QFormLayout* form) {
    for (const V4l2Control& control : v4l2_->controls()) {
        auto* editor = new V4l2ControlEditor(control, form->parentWidget());
        connect(editor, &V4l2ControlEditor::edited, this, &SourceDialog::applyV4l2);
        editors_.append(editor);
        if (control.type == V4l2Control::Type::Button)
            form->addRow(QString(), editor);
        else
            form->addRow(control.name + QLatin1Char(':'), editor);
    }
}

void SourceDialog::addColorBalance(QFormLayout* form) {
    for (int i = 0; i < channels_.size(); ++i) {
        GstColorBalanceChannel* channel = channels_.at(i);
        auto* slider = new ControlSlider(form->parentWidget());
        slider->setObjectName(QString::fromUtf8(channel->label));
        slider->setRange(channel->min_value, channel->max_value);
        slider->setValue(gst_color_balance_get_value(balance_, channel));
        connect(slider, &ControlSlider::edited, this, [this, i](int v) { applyChannel(i, v); });
        channelSliders_.append(slider);
        form->addRow(channelTitle(channel) + QLatin1Char(':'), slider);
    }
}

void SourceDialog::applyV4l2(quint32 id, qint32 value) {
    v4l2_->setValue(id, value);
    showV4l2Values();
}

void SourceDialog::applyChannel(int channel, int value) {
    gst_color_balance_set_value(balance_, channels_.at(channel), value);
    channelSliders_.at(channel)->setValue(
        gst_color_balance_get_value(balance_, channels_.at(channel)));
}

void SourceDialog::showV4l2Values() {
    for (V4l2ControlEditor* editor : editors_) {
        const V4l2Control* control = v4l2_->control(editor->controlId());
        if (control)
            editor->display(*control);
        else
            editor->setEnabled(false);
    }
}

void SourceDialog::restoreDefaults() {
    if (v4l2_) {
        v4l2_->resetToDefaults();
        showV4l2Values();
        return;
    }
    for (int i = 0; i < channels_.size(); ++i)
        applyChannel(i, midpoint(channels_.at(i)));
}
