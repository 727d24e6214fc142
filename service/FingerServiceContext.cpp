/*
 * Constructs the bus object; a non-null parent owns and deletes it.
 */
#include "service/FingerServiceContext.h"

FingerServiceContext::FingerServiceContext(QObject* parent) : QObject(parent) {}
