function main() {
  Debmess("a");
}
