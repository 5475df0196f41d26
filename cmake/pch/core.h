// Precompiled for every library without widgets: the standard, Qt Core/Gui, QCoro and JSON headers
// most of its files include (see cmake/Precompiled.cmake). Only outside headers: a change to the
// program's own headers never rebuilds the precompiled header.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>
