#include "app/Imrumanager.h"

#include <QAction>
#include <QMenu>

#include "appmodel/RecentFileList.h"
#include "platform/forms/Guard.h"

namespace {

// The entry's caption as the menu shows it. Qt puts the text after a tab in the shortcut column, aligned
// to the menu's right edge, far from the hot key when another path is longer; the path follows its hot key
// after a blank instead, and an ampersand of the path shows as itself rather than marking a hot key.
QString MenuText(const std::string& caption) {
  const size_t tab = caption.find('\t');
  if (tab == std::string::npos) return QString::fromStdString(caption);
  QString path = QString::fromStdString(caption.substr(tab + 1));
  path.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return QString::fromStdString(caption.substr(0, tab)) + QLatin1Char(' ') + path;
}

}  // namespace

TMyMRUManager::TMyMRUManager(QMenu* parent, std::vector<std::string>* items, ClickHandler onClick)
    : parent_(parent), items_(items), onClick_(std::move(onClick)) {}

TMyMRUManager::~TMyMRUManager() = default;

std::string TMyMRUManager::EntryCaption(int index, const std::string& path) { return RecentFileCaption(index, path); }

int TMyMRUManager::Find(const std::string& path) const { return FindRecentFile(*items_, path); }

void TMyMRUManager::Add(const std::string& path) {
  if (PutRecentFileFirst(*items_, path)) Rebuild();
}

void TMyMRUManager::Rebuild() {
  if (maxCount_ < -1) {
    maxCount_ = 10;
  } else if (maxCount_ >= 0) {
    while (items_->size() > static_cast<size_t>(maxCount_)) items_->pop_back();
  }
  // The entries are owned by the sub-menu; surplus ones are freed with it.
  while (entries_.size() > items_->size()) {
    QAction* last = entries_.back();
    entries_.pop_back();
    parent_->removeAction(last);
    last->deleteLater();
  }
  for (size_t i = 0; i < items_->size(); ++i) {
    const std::string& path = (*items_)[i];
    if (i == entries_.size()) {
      QAction* entry = new QAction(parent_);
      parent_->addAction(entry);
      QObject::connect(entry, &QAction::triggered, entry, [this, entry] {
        // The entry's hint is its path and its tag its index.
        const std::string clicked = entry->statusTip().toStdString();
        const int index = entry->data().toInt();
        if (onClick_) forms::Guarded("", [&] { onClick_(clicked, index); });
      });
      entries_.push_back(entry);
    }
    QAction* entry = entries_[i];
    entry->setText(MenuText(EntryCaption(static_cast<int>(i), path)));
    entry->setStatusTip(QString::fromStdString(path));
    entry->setData(static_cast<int>(i));
  }
  parent_->menuAction()->setEnabled(!items_->empty());
  parent_->setEnabled(!items_->empty());
}
