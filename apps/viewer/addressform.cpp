// SPDX-FileCopyrightText: 2026 The Vantra authors
// SPDX-License-Identifier: MIT
#include "addressform.h"

#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kFieldWidth = 420; ///< pixels: room for a usual address

} // namespace

AddressForm::AddressForm(QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit), m_problem(new QLabel)
{
    m_field->setObjectName(QStringLiteral("addressField"));
    m_field->setPlaceholderText(QStringLiteral("rtsp://user:password@192.168.1.10/stream1"));
    m_field->setMinimumWidth(kFieldWidth);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    auto *button = new QPushButton(tr("Show"));
    button->setDefault(true);

    auto *row = new QHBoxLayout;
    row->setSpacing(theme::gap);
    row->addWidget(m_field, 1);
    row->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme::gap);
    layout->addLayout(row);
    layout->addWidget(m_problem);

    connect(button, &QPushButton::clicked, this, &AddressForm::submit);
    connect(m_field, &QLineEdit::returnPressed, this, &AddressForm::submit);
    connect(m_field, &QLineEdit::textEdited, m_problem, &QLabel::clear);
}

void AddressForm::focusField()
{
    m_field->setFocus();
}

void AddressForm::submit()
{
    QString problem;
    const CameraAddress address = CameraAddress::parse(m_field->text(), &problem);
    m_problem->setText(problem);
    if (!address.isValid()) {
        m_field->setFocus();
        return;
    }
    m_field->setText(QString()); // unlike clear(), leaves nothing to be undone
    emit accepted(address);
}
