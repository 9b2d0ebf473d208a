// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EffectTypeModel.h"

int EffectTypeModel::getNumRows()
{
    return categoryNode.isValid() ? categoryNode.getNumChildren() : 0;
}

juce::ValueTree EffectTypeModel::getEffect(int row) const
{
    return categoryNode.isValid() ? categoryNode.getChild(row) : juce::ValueTree();
}

void EffectTypeModel::paintListBoxItem(int, juce::Graphics&, int, int, bool) {}

void EffectTypeModel::selectedRowsChanged(int) {}
