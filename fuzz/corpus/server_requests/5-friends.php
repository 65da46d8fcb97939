GET
/System/Blockbout/friends.php?tag=dev.Member&code=F62MGB&vcode=26465

