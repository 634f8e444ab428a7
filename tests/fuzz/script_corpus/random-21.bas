Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = &h7F
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(1) As Integer
Dim gsa(3) As Sprite
Const Limit = 47
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  gsp = Surface1.NewSprite(gp, (Surface1.ScrollX * Limit), Twice((81423 \ -2)))
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  gsp.Group = Len(Str(9))
  ga((Floor(96.5) + Len(Str(76586)))) = (Limit \ Twice(44711))
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
