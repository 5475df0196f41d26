// Precompiled for the test binaries: the widget set, Qt Test and GoogleTest.
#pragma once

#include "ui.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
