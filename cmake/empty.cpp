// SPDX-License-Identifier: GPL-3.0-or-later
// Placeholder so a subsystem library exists before its first source file.
namespace quorvel_empty { int placeholder = 0; }
