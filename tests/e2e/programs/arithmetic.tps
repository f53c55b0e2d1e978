// Integer arithmetic wraps at 32 bits; division and modulo by zero give 0.
function main() {
  var big = 2147483647, small = -2147483648, zero = 0;
  Debmess("max+1", big + 1);
  Debmess("min-1", small - 1);
  Debmess("65536*65536", 65536 * 65536);
  Debmess("-min", -small);
  Debmess("min/-1", small / -1);
  Debmess("7/2", 7 / 2);
  Debmess("-7/2", -7 / 2);
  Debmess("-7%3", -7 % 3);
  Debmess("7%-3", 7 % -3);
  Debmess("5/0", 5 / zero);
  Debmess("5%0", 5 % zero);
  Debmess("float", 1.5 * 2 + 7 / 2.0);
  Debmess("precedence", 2 + 3 * 4 - (10 - 4) / 2);
  Debmess("bit", bit(10, 1) && !bit(10, 2));
  Debmess("compare", 1 < 1.5 && 3 >= 3 && "abc" == "abc" && 2 != 3);
  Debmess("int is not float", 1 == 1.0);
}
