// Sparse integer-keyed arrays in globals and locals, arrays inside arrays.
global squares;
function fill(n) {
  var i = 0;
  while (i < n) {
    squares[i] = i * i;
    i += 1;
  }
}
function main() {
  fill(10);
  Debmess("squares[9]", squares[9]);
  squares[-5] = "minus five";
  squares[1000000] = 7;
  Debmess("squares[-5]", squares[-5]);
  Debmess("missing", squares[10]);
  var sum = 0, k = 0;
  while (k < 10) {
    sum += squares[k];
    k += 1;
  }
  Debmess("sum", sum);
  var row, grid;
  row[0] = 11;
  row[1] = 12;
  grid[3] = row;
  var back = grid[3];
  Debmess("grid[3][1]", back[1]);
  squares[2] += 100;
  Debmess("squares[2]", squares[2]);
  Debmess("array value", grid);
}
