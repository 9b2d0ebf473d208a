// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EffectCategoryModel.h"

#include "editor/EffectTypeModel.h"

EffectCategoryModel::EffectCategoryModel(EffectTypeModel& typeModel, int) : types(&typeModel) {}

int EffectCategoryModel::getNumRows()
{
    return effectTree.getNumChildren();
}

void EffectCategoryModel::paintListBoxItem(int, juce::Graphics&, int, int, bool) {}

void EffectCategoryModel::selectedRowsChanged(int) {}

juce::String EffectCategoryModel::formatLoad(float, int)
{
    return "0%";
}
