#pragma once
// One channel of the card: its relay and input lamps while a run goes, its verdict as
// a word on a colour after it (the word is there for whoever cannot tell the colours).

#include "RunRecord.h"

#include <QWidget>

#include <optional>

class ChannelTile : public QWidget {
    Q_OBJECT

public:
    explicit ChannelTile(int channel, QWidget* parent = nullptr);

    int channel() const { return m_channel; }
    // Back to no verdict and both lamps off.
    void clear();
    // The lamps as the last sample of the card showed them.
    void setLive(bool relayOn, bool inputOn);
    void setResult(const ChannelResult& result);

    // The word shown: "OK", "MISWIRED", ...; empty before a verdict.
    QString verdictWord() const;
    std::optional<ChannelResult> result() const { return m_result; }
    bool relayLit() const { return m_relayOn; }
    bool inputLit() const { return m_inputOn; }

    // The verdict's word and the colour it is shown on.
    static QString wordFor(const QString& verdict);
    static QColor colourFor(const ChannelResult& result);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();

    int m_channel;
    bool m_relayOn = false;
    bool m_inputOn = false;
    std::optional<ChannelResult> m_result;
};
