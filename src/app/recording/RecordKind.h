#pragma once

// What a recording captures.
enum class RecordKind { screen, area, window };
