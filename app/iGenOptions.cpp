#include "app/iGenOptions.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/forms/Application.h"
#include "platform/forms/Guard.h"

TGenOptions::TGenOptions(QWidget* parent, int helpContext) : QDialog(parent), helpContext_(helpContext) {
  setProperty("helpContext", helpContext);  // F1 anywhere in the dialog shows its topic
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  Body = new QVBoxLayout;
  layout->addLayout(Body, 1);
  BottomPanel = new QWidget(this);
  BottomPanel->setObjectName("BottomPanel");
  auto* row = new QHBoxLayout(BottomPanel);
  auto button = [this](const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption), BottomPanel);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  OKBtn = button("ОК", "OKBtn");
  OKBtn->setDefault(true);
  DefaultBtn = button("По умолчанию", "DefaultBtn");
  HelpBtn = button("Помощь", "HelpBtn");
  CancelBtn = button("Отменить", "CancelBtn");
  row->addStretch(1);
  for (QPushButton* b : {OKBtn, DefaultBtn, HelpBtn, CancelBtn}) row->addWidget(b);
  layout->addWidget(BottomPanel);

  connect(OKBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { OKBtnClick(); }); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { CancelBtnClick(); }); });
  connect(DefaultBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { DefaultBtnClick(); }); });
  connect(HelpBtn, &QPushButton::clicked, this, [this] { forms::Guarded("", [this] { HelpBtnClick(); }); });
}

void TGenOptions::OKBtnClick() { accept(); }

void TGenOptions::CancelBtnClick() { reject(); }

void TGenOptions::HelpBtnClick() { forms::Application().HelpContext(helpContext_); }
