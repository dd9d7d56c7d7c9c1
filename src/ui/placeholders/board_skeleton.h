#pragma once

#include <QWidget>

namespace tav::ui {

// One board column placeholder: at most 280 wide.
class BoardColumnSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit BoardColumnSkeleton(QWidget *parent = nullptr);
};

// A board placeholder: three 300 wide columns.
class BoardSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit BoardSkeleton(int leftInset = 80, QWidget *parent = nullptr);
};

} // namespace tav::ui
