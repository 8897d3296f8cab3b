/*
 * Holds one thread pool, created on first use and shared by all callers.
 */
#include "app/editor/Background.h"

QThreadPool& editor::userInitiated()
{
    static QThreadPool pool;
    return pool;
}
