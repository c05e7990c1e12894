#pragma once

class QLabel;
class QWidget;

// Labels keep the width their layout gives them. A layout made for a narrower font than the
// desktop's would let a label's text run into its neighbour; such a label takes a narrower
// face of its font instead (the family's condensed face where it has one, else the same face
// drawn narrower), just enough for its text to fit.
class LabelFit {
public:
    // Fits the text of every label inside `window` that has one to the label's width.
    static void fitAll(QWidget* window);
    static void fit(QLabel* label);
};
