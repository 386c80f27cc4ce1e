#pragma once

#include "MainFormObserver.h"
#include "SharedState.h"
#include "SimulatedAdapter.h"
#include "TMainForm.h"
#include "TNeatoMeter.h"
#include "TPORT.h"
#include "Thexedit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// The main window on the built-in simulated adapter, in a temporary folder that serves as
// home, XDG folders and current directory, so neither the working file, the configuration nor
// the simulated chips' files touch real ones.
class DeviceOpsWindow {
public:
    explicit DeviceOpsWindow(const QString &folder) : folder_(folder)
    {
        qputenv("HOME", folder.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (folder + QStringLiteral("/data")).toLocal8Bit());
        QDir().mkpath(folder + QStringLiteral("/config"));
        QFile ini(folder + QStringLiteral("/config/Kavlet.INI"));
        if (!ini.exists()) {
            if (!ini.open(QIODevice::WriteOnly))
                qFatal("cannot write Kavlet.INI");
            ini.write("[Adapter]\nKind=simulator\n");
        }
        QDir::setCurrent(folder);
        form_ = std::make_unique<TMainForm>();
        MainForm = form_.get();
        form_->show();
    }
    ~DeviceOpsWindow()
    {
        MainForm = nullptr;
        form_.reset();
        QDir::setCurrent(previous_);
    }

    TMainForm &form() { return *form_; }
    SimulatedAdapter &adapter()
    {
        auto *adapter = dynamic_cast<SimulatedAdapter *>(PortIO.backend().get());
        if (!adapter)
            qFatal("the window is not on the simulated adapter");
        return *adapter;
    }

    // Chooses the type from its menu, as the user does; the socket then holds that chip.
    // 24C chips get a short write cycle so that writes stay quick; the polls still run.
    SimChip &choose(QAction *menuItem)
    {
        menuItem->trigger();
        SimChip *chip = adapter().chip();
        if (!chip)
            qFatal("no chip in the socket after choosing %s", qPrintable(menuItem->text()));
        chip->setWriteCycle(std::chrono::microseconds(50));
        return *chip;
    }

    // The state a load leaves: the working file holds image and is open.
    void setImage(const QByteArray &image)
    {
        form_->CreateWorkFile();
        form_->WorkFile.writeBytes(std::vector<uint8_t>(image.begin(), image.end()));
    }

    QByteArray workFile() const
    {
        QFile file(folder_ + QStringLiteral("/Tempor.tmp"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private:
    QString folder_;
    QString previous_ = QDir::currentPath();
    std::unique_ptr<TMainForm> form_;
};

inline QByteArray chipBytes(const SimChip &chip)
{
    return QByteArray(reinterpret_cast<const char *>(chip.memory().data()),
                      static_cast<int>(chip.size()));
}

// Different in every block and at every address, so a byte from the wrong place shows.
inline QByteArray patternBytes(int size, int seed = 0)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256 * 61 + seed) & 0xFF);
    return bytes;
}

// Where the simulated socket keeps a chip of that type.
inline QString chipFile(const char *type)
{
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/kavlet/") + QLatin1String(type)
           + QStringLiteral(".bin");
}

// Sets the chip's contents and keeps them in its file, as the chip was left by an earlier run:
// the window reads the file again before each operation.
inline void fillChip(SimChip &chip, const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size(); ++i)
        chip.setByte(static_cast<size_t>(i), static_cast<uint8_t>(bytes[i]));
    chip.save(chipFile(chip.name()).toStdString());
}

// What the window shows while an operation runs. Per byte (when the address field changes,
// after the percentage; the displays then take every byte, not one a frame): address,
// percentage, status panel text, meter colour. Inside the
// message pump (a zero timer): which controls the user could reach, and an optional action
// once a given number of bytes has passed.
class OperationProbe {
public:
    struct Byte {
        QString address;
        int percent;
        QString status;
        QColor colour;
    };
    struct Pump {
        bool editGroup;
        bool lockedMenusAnyEnabled;
        bool aboutAndHelp;
        bool operationButtonsAnyEnabled;
    };

    explicit OperationProbe(TMainForm &form) : form_(form)
    {
        MainFormObserver::setFrameInterval(std::chrono::milliseconds(0));
        QObject::connect(form.hexedit2, &QLineEdit::textChanged, &pumpTimer_, [this](const QString &text) {
            bytes.push_back({text, form_.Meter1->Percent(), form_.Panel1->text(), form_.Meter1->ForeColor()});
            if (bytes.back().status == actionPhase_)
                ++phaseBytes_;
        });
        pumpTimer_.setInterval(0);
        QObject::connect(&pumpTimer_, &QTimer::timeout, [this] { onPump(); });
    }
    ~OperationProbe() { MainFormObserver::setFrameInterval(MainFormObserver::kFrame); }
    OperationProbe(const OperationProbe &) = delete;
    OperationProbe &operator=(const OperationProbe &) = delete;

    // Runs a click of button with the probe listening.
    void click(QPushButton *button)
    {
        pumpTimer_.start();
        button->click();
        pumpTimer_.stop();
    }
    void at(int byteCount, std::function<void()> action)
    {
        actionAt_ = byteCount;
        action_ = std::move(action);
    }
    // Once byteCount bytes have passed with status on the status panel.
    void at(const QString &status, int byteCount, std::function<void()> action)
    {
        actionPhase_ = status;
        at(byteCount, std::move(action));
    }

    // The distinct status texts in the order they were shown.
    QStringList phases() const
    {
        QStringList list;
        for (const Byte &byte : bytes)
            if (list.isEmpty() || list.last() != byte.status)
                list << byte.status;
        return list;
    }
    std::vector<Byte> phase(const QString &status) const
    {
        std::vector<Byte> list;
        for (const Byte &byte : bytes)
            if (byte.status == status)
                list.push_back(byte);
        return list;
    }

    std::vector<Byte> bytes;
    std::vector<Pump> pumps;

private:
    void onPump()
    {
        const QList<QAction *> entries = form_.MainMenu1->actions();
        bool menus = false;
        for (int i = 0; i < 4; ++i)
            menus = menus || entries[i]->isEnabled();
        bool buttons = false;
        for (QPushButton *button : {form_.ReadBtn, form_.Writebtn, form_.BitBtn2, form_.BitBtn4, form_.BitBtn6})
            buttons = buttons || button->isEnabled();
        pumps.push_back({form_.GroupBox1->isEnabled(), menus,
                         form_.About1->isEnabled() && form_.Help1->menuAction()->isEnabled(), buttons});
        const int passed = actionPhase_.isEmpty() ? static_cast<int>(bytes.size()) : phaseBytes_;
        if (action_ && passed >= actionAt_) {
            auto action = std::move(action_);
            action_ = nullptr;
            action();
        }
    }

    TMainForm &form_;
    QTimer pumpTimer_;
    int actionAt_ = 0;
    QString actionPhase_;
    int phaseBytes_ = 0;
    std::function<void()> action_;
};
