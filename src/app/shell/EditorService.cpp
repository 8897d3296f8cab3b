/*
 * Hands out one instance, created on first use and never deleted.
 */
#include "app/shell/EditorService.h"

EditorService& EditorService::shared()
{
    static EditorService* const service = new EditorService;
    return *service;
}
