GET
/System/Boards.php?game=Blockbout&uID=dev.Lead&cat=1

