#pragma once

#include <QString>

// The folder a start from the desktop's menu works in: the Vistrel folder of the user's pictures
// folder (XDG_PICTURES_DIR of the user's folder settings, ~/Pictures without one), with the
// images folder that the pictures are written to.
class PicturesFolder {
public:
    static QString path();

    // Creates the folder and its images folder where they are missing and makes the folder the
    // working folder. Throws Exception, naming the folder and the system's reason, when either
    // cannot be made or entered.
    static void enter();
};
