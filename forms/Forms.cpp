/*
 * Prepares the application object and then both windows, in the order that makes Form1 the main
 * one.
 */
#include "forms/Forms.h"

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "framework/TApplication.h"

namespace Forms {

void create(TApplication& application) {
    application.Initialize();
    application.SetTitle(QStringLiteral("Vistrel"));
    application.CreateForm(Form1);
    application.CreateForm(Form2);
}

} // namespace Forms
